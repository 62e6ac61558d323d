#include "app/preview_program.h"

#include <string>

#include "base/text.h"
#include "platform/host_fs.h"
#include "render/code_page.h"
#include "render/pdf_writer.h"
#include "render/text_rendering.h"
#include "settings/profile_file.h"
#include "spool/spool_reader.h"

namespace qor {

int runPreview(const EnvironmentLookup& env, std::ostream& out, std::ostream& err) {
  const SessionEnvironment session = setUpSession(env);
  const std::string spoolPath = session.workFolder + "qorprint.tmp";
  const std::string spoolName = hostPathForLookup(spoolPath);

  Cp850ToUtf8 toUtf8;
  if (!toUtf8.ready()) {
    err << "qorpreview: iconv cannot convert code page 850 on this host\n";
    return 2;
  }

  SpoolReader reader;
  if (!reader.open(spoolPath)) {
    err << "qorpreview: cannot read the spool " << spoolName << "\n";
    return 2;
  }

  const std::string requested = env("QORPREVIEW");
  const std::string folder =
      requested.empty() ? session.workFolder + "preview\\" : normaliseFolder(requested);
  const std::string folderName = hostPathForLookup(folder);
  const bool folderMade = createFolder(folder);
  const bool mail =
      readProfileValue(session.workFolder + "QORPRINT.INI", "Opcions", "Correu") == "S";

  // Each output goes through a temporary file renamed into place once the spool is read, so
  // that none is ever half-written or written through a link, and every run replaces all
  // three, so none is left over from an earlier spool.
  std::string textError;
  std::string pdfError;
  std::string mailError;
  TextWriter text(toUtf8);
  PdfFontPool fonts;
  PdfWriter pdf(toUtf8, fonts);
  MailListWriter mailList(toUtf8);
  bool textOk = folderMade && text.beginFile(folder + "qorprint.txt", &textError);
  bool pdfOk = true;
  bool pdfBegun = false;
  bool mailOk = folderMade && mail && mailList.beginFile(folder + "correu.txt", &mailError);
  reader.setPagelessDocumentHandler([&](const SpoolDocument& document) {
    if (mailOk) mailList.addPagelessDocument(document);
  });

  int status = 0;
  auto report = [&]() {
    for (const SpoolProblem& problem : reader.takeProblems()) {
      err << "qorpreview: " << spoolName << ":" << problem.lineNumber << ": " << problem.message
          << "\n";
      status = 1;
    }
  };
  long pages = 0;
  SpoolPage page;
  for (;;) {
    report();
    if (!reader.nextPage(&page)) break;
    ++pages;
    if (!folderMade) continue;
    if (textOk) text.addPage(page);
    if (!pdfBegun && pdfOk) {
      pdfBegun = true;
      pdfOk = pdf.beginFile(folder + "qorprint.pdf", &pdfError);
    }
    if (pdfOk) pdf.addPage(page);
    if (mailOk) mailList.addPage(page);
  }
  report();
  if (reader.readFailed()) {
    err << "qorpreview: " << spoolName << ":" << reader.linesRead() + 1 << ": read error\n";
    status = 2;
  }
  if (!folderMade) {
    err << "qorpreview: cannot create the preview folder " << folderName << "\n";
    return 2;
  }

  auto failed = [&](const std::string& name, const std::string& why) {
    err << "qorpreview: " << hostPathForLookup(folder + name) << ": " << why << "\n";
    status = 2;
  };
  if (!textOk || !text.finish(&textError)) failed("qorprint.txt", "cannot write the file");
  if (!pdfBegun) {
    removeFile(folder + "qorprint.pdf");
  } else if (!pdfOk || !pdf.finish(&pdfError)) {
    failed("qorprint.pdf", pdfError);
  }
  if (!mail) {
    removeFile(folder + "correu.txt");
  } else if (!mailOk || !mailList.finish(&mailError)) {
    failed("correu.txt", "cannot write the file");
  }

  out << "qorpreview: " << pages << " page(s)";
  if (mail) out << ", " << mailList.mailedCount() << " document(s) to mail";
  out << ", in " << folderName << "\n";
  return status;
}

}  // namespace qor
