#include "app/preview_program.h"

#include <string>

#include "app/version.h"
#include "base/text.h"
#include "platform/host_fs.h"
#include "render/code_page.h"
#include "render/device_page.h"
#include "render/pdf_writer.h"
#include "render/text_rendering.h"
#include "settings/profile_file.h"
#include "spool/spool_reader.h"

namespace qor {

namespace {

constexpr const char* kUsage =
    "usage: qorpreview [--help | --version]\n"
    "\n"
    "The print program for a host without the suite's own: installed or linked as QORPRINT in\n"
    "the programs folder (QOREXE), the merge program starts it without arguments. It reads the\n"
    "spool qorprint.tmp of the work folder (QORTMP) and writes qorprint.pdf, qorprint.txt and,\n"
    "when QORPRINT.INI says Correu=S, correu.txt (the documents to mail) into QORPREVIEW, else\n"
    "the folder preview\\ of the work folder.\n"
    "\n"
    "Exit status: 0 done, 1 spool lines had problems, 2 a file could not be read or written.\n";

}  // namespace

int answerPreviewArguments(const std::vector<std::string>& args, std::ostream& out,
                           std::ostream& err) {
  if (args.size() == 1 && args[0] == "--help") {
    out << kUsage << std::flush;
    return out ? 0 : 2;
  }
  if (args.size() == 1 && args[0] == "--version") {
    out << "qorpreview " << kQorVersion << "\n" << std::flush;
    return out ? 0 : 2;
  }
  err << "qorpreview: error: unknown argument \"" << (args.empty() ? "" : args[0])
      << "\": it is started as QORPRINT without arguments, with QORTMP naming the work folder; "
         "see qorpreview --help\n";
  return 2;
}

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
  PdfWriter pdf(toUtf8);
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
    if (pages++ == 0) {
      // The device's paper, as the print program lays it: a label run's first page is a sheet.
      std::vector<PageSetupProblem> problems;
      const PageLayout layout =
          devicePageLayout(session.workFolder, reader.device(), page.labelSheet, &problems);
      for (const PageSetupProblem& problem : problems) {
        err << "qorpreview: " << problem.where() << ": " << problem.what << "\n";
        status = 1;
      }
      text.setLayout(layout);
      pdf.setLayout(layout);
    }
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
  if (pdf.overflow().cells > 0) {
    err << "qorpreview: " << spoolName << ": "
        << pdf.layout().describe(pdf.overflow(), trimBlanks(reader.device())) << "\n";
    status = 1;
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
