#include "app/preview_program.h"

#include <string>

#include "base/line_reader.h"
#include "base/text.h"
#include "platform/host_fs.h"
#include "render/code_page.h"
#include "render/pdf_rendering.h"
#include "render/text_rendering.h"
#include "settings/profile_file.h"
#include "spool/spool_reader.h"

namespace qor {
namespace {

bool writeWholeFile(const std::string& path, const std::string& bytes) {
  OutputFile file;
  if (!file.create(path)) return false;
  file.write(bytes);
  return file.close();
}

}  // namespace

int runPreview(const EnvironmentLookup& env, std::ostream& out, std::ostream& err) {
  const SessionEnvironment session = setUpSession(env);
  const std::string spoolPath = session.workFolder + "qorprint.tmp";
  const std::string spoolName = hostPathForLookup(spoolPath);

  Cp850ToUtf8 toUtf8;
  if (!toUtf8.ready()) {
    err << "qorpreview: iconv cannot convert code page 850 on this host\n";
    return 2;
  }

  LineReader reader;
  if (!reader.open(spoolPath)) {
    err << "qorpreview: cannot read the spool " << spoolName << "\n";
    return 2;
  }
  SpoolInterpreter interpreter;
  std::string line;
  long lineNumber = 0;
  while (reader.readLine(&line)) interpreter.interpretLine(line, ++lineNumber);
  bool readFailed = reader.failed();
  reader.close();
  const Preview& preview = interpreter.preview();

  int status = preview.problems.empty() ? 0 : 1;
  for (const SpoolProblem& problem : preview.problems) {
    err << "qorpreview: " << spoolName << ":" << problem.lineNumber << ": " << problem.message
        << "\n";
  }
  if (readFailed) {
    err << "qorpreview: " << spoolName << ":" << lineNumber + 1 << ": read error\n";
    status = 2;
  }

  const std::string requested = env("QORPREVIEW");
  const std::string folder =
      requested.empty() ? session.workFolder + "preview\\" : normaliseFolder(requested);
  const std::string folderName = hostPathForLookup(folder);
  if (!createFolder(folder)) {
    err << "qorpreview: cannot create the preview folder " << folderName << "\n";
    return 2;
  }

  auto failed = [&](const std::string& name, const std::string& why) {
    err << "qorpreview: " << hostPathForLookup(folder + name) << ": " << why << "\n";
    status = 2;
  };
  if (!writeWholeFile(folder + "qorprint.txt", renderPreviewText(preview, toUtf8))) {
    failed("qorprint.txt", "cannot write the file");
  }
  // Every run replaces all three files, so none is left over from an earlier spool.
  std::string pdfError;
  if (preview.pages.empty()) {
    removeFile(folder + "qorprint.pdf");
  } else if (!writePreviewPdf(preview, toUtf8, folder + "qorprint.pdf", &pdfError)) {
    failed("qorprint.pdf", pdfError);
  }
  const bool mail =
      readProfileValue(session.workFolder + "QORPRINT.INI", "Opcions", "Correu") == "S";
  if (!mail) {
    removeFile(folder + "correu.txt");
  } else if (!writeWholeFile(folder + "correu.txt", renderMailList(preview, toUtf8))) {
    failed("correu.txt", "cannot write the file");
  }

  out << "qorpreview: " << preview.pages.size() << " page(s)";
  if (mail) out << ", " << mailedDocumentCount(preview) << " document(s) to mail";
  out << ", in " << folderName << "\n";
  return status;
}

}  // namespace qor
