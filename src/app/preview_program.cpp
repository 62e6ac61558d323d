/*
 * Ties the preview to the process's streams and exit status. A normal start goes through
 * runPreview, which sets up the session from the environment, has the files written, then sends
 * problems to the error stream and the summary to the output. Command-line arguments are answered
 * separately, without a session. Both paths flush the output before choosing a status, so a failed
 * write changes it.
 */
#include "app/preview_program.h"

#include <string>

#include "app/version.h"
#include "base/visible_text.h"
#include "render/preview_files.h"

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
  // An option counts when it stands alone: "--help --version" falls through to the error, which
  // names "--help".
  if (args.size() == 1 && args[0] == "--help") {
    out << kUsage << std::flush;
    // A failed answer gives 2 rather than 1, since 1 stands for problems in spool lines.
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
  const PreviewResult result = writePreviewFiles(setUpSession(env), env("QORPREVIEW"));
  // A problem may quote the spool's bytes: none reaches the terminal as a control.
  for (const std::string& problem : result.problems) {
    err << "qorpreview: " << visibleText(problem) << "\n";
  }
  if (result.finished) out << "qorpreview: " << previewSummary(result) << "\n";
  // A closed pipe or a full disk under standard output is said, not passed over.
  if (!out.flush()) {
    err << "qorpreview: error: cannot write the summary to standard output: keep its reader "
           "open (or send it to a file), then run qorpreview again\n";
    // A lost summary turns 0 into 1, but a status of 2 stays 2, so an unreadable spool is not
    // hidden.
    return result.status == 0 ? 1 : result.status;
  }
  return result.status;
}

}  // namespace qor
