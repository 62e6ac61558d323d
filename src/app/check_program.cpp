/*
 * Turns the command line into overrides for the environment, has checkInstallation examine the
 * installation through them, and prints what it found. Arguments are read first, and a bad one
 * ends the program before any check starts. Progress goes to the error stream, while findings, the
 * run summary and the closing count go to the output stream in that order.
 */
#include "app/check_program.h"

#include <functional>
#include <map>

#include "app/version.h"
#include "base/visible_text.h"
#include "check/installation_check.h"
#ifdef QOR_CHECK_PRINT_QUEUES
#include "print/cups_job.h"
#endif

namespace qor {
namespace {

// The folder options named here are matched by kFolderOptions in runQorCheck, so a new one needs
// an entry in both.
const char kUsage[] =
    "Usage: qorcheck [--work DIR] [--root DIR] [--exe DIR]\n"
    "Checks an installation of the mail merge as qormerge would find it, and says what would\n"
    "make a run print nothing, print the wrong thing or lose recipients.\n"
    "\n"
    "Run it in the folder the suite starts qormerge in (the data source's path Merge counts from\n"
    "there), with qormerge's environment, or name the folders:\n"
    "  --work DIR   the work folder, in place of QORTMP\n"
    "  --root DIR   the suite's root folder, in place of QORROOT (with its trailing separator)\n"
    "  --exe DIR    the programs' folder, in place of QOREXE (with its trailing separator)\n"
    "  --help       show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "Each finding is one line: file:line: error|warning: what is wrong, and what to do.\n"
    "The last lines say what a run would do, found by running the merge engine in a temporary\n"
    "folder; the work folder is not written.\n"
    "Exit status: 0 no findings, 1 warnings only, 2 errors.\n";

}  // namespace

int runQorCheck(const std::vector<std::string>& args, const EnvironmentLookup& env,
                std::ostream& out, std::ostream& err, bool progress) {
  // Each option stands in for one environment variable, so the check itself needs to know only
  // variable names.
  static const std::map<std::string, std::string> kFolderOptions = {
      {"--work", "QORTMP"}, {"--root", "QORROOT"}, {"--exe", "QOREXE"}};
  std::map<std::string, std::string> given;
  // Arguments are handled in order: --help after an unknown argument is never reached, and a
  // repeated folder option keeps its last value.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help") {
      out << kUsage;
      return 0;
    }
    if (arg == "--version") {
      out << "qorcheck " << kQorVersion << "\n";
      return 0;
    }
    const size_t equals = arg.find('=');
    // Without "=", find gives npos and substr returns the whole argument. "--work=/a=b" splits at
    // the first "=", into "--work" and "/a=b".
    const std::string name = arg.substr(0, equals);
    auto option = kFolderOptions.find(name);
    if (option == kFolderOptions.end()) {
      err << "qorcheck: error: unknown argument \"" << arg << "\"; see qorcheck --help\n";
      return 2;
    }
    if (equals != std::string::npos) {
      given[option->second] = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // The next argument is taken as the folder whatever it looks like, even if it starts with
      // "--"; the increment keeps the loop from reading it again as an option.
      given[option->second] = args[++i];
    } else {
      err << "qorcheck: error: " << name << " needs a folder; see qorcheck --help\n";
      return 2;
    }
  }
  const EnvironmentLookup lookup = [&](const std::string& variable) {
    auto it = given.find(variable);
    // Presence decides, not content: "--root=" gives an empty QORROOT rather than falling back to
    // the environment.
    return it != given.end() ? it->second : env(variable);
  };

  // The progress line is rewritten in place and cleared before the findings.
  std::function<void(const char*)> tell;
  if (progress) {
    // The carriage return goes back to the line's start and the escape sequence erases what a
    // longer earlier text left behind. Without progress, tell stays an empty function.
    tell = [&err](const char* what) { err << "\rqorcheck: " << what << "...\x1b[K" << std::flush; };
  }
  QueueCheck queues;
#ifdef QOR_CHECK_PRINT_QUEUES
  // Built with the print program: the device's queue is asked of the print service that
  // CUPS_SERVER names, the one the installation prints through; without it the check may run
  // on a machine other than the one that prints, and queues go unchecked.
  if (!env("CUPS_SERVER").empty()) {
    queues = [](const std::string& destination, std::string* why) {
      return destinationAcceptsJobs(destination, why);
    };
  }
#endif
  const InstallationCheck check = checkInstallation(lookup, tell, queues);
  if (progress) err << "\r\x1b[K" << std::flush;
  // A finding may quote an installation's bytes: none reaches the terminal as a control.
  for (Problem finding : check.findings.all()) {
    // The loop works on a copy of each finding, so check.findings keeps the original bytes.
    finding.file = visibleText(finding.file);
    finding.message = visibleText(finding.message);
    out << formatProblem("", finding) << "\n";
  }
  out << describeRun(check.summary, check.mailHeld);
  // With 12 mailed and 3 unmailable, 9 messages are reported as held; when all are unmailable this
  // line is skipped.
  if (check.mailHeld && check.summary.mailed > check.summary.unmailable) {
    // What the print program would say of the run's messages.
    out << "summary: the " << check.summary.mailed - check.summary.unmailable
        << " message(s) of this run would be held in correu/retinguts and none of them sent: "
           "correct the errors above\n";
  } else if (check.mailDryRun && check.summary.mailed > 0) {
    out << "summary: [Correu] Servidor names no mail server: the " << check.summary.mailed
        << " message(s) would be written in a dry run (correu/proves), never sent\n";
  }
  const FindingList& f = check.findings;
  out << "qorcheck: " << f.errors() << (f.errors() == 1 ? " error, " : " errors, ") << f.warnings()
      << (f.warnings() == 1 ? " warning" : " warnings") << "\n";
  // Status 2 is also what a wrong command line returns, so only the error stream tells the two
  // apart.
  return f.exitStatus();
}

}  // namespace qor
