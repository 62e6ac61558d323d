#include "app/print_program.h"

#include "app/version.h"
#include "check/mail_check.h"
#include "print/print_run.h"

namespace qor {
namespace {

constexpr const char* kUsage =
    "usage: qorprint [--resend [--held] [--again] | --help | --version]\n"
    "\n"
    "Prints the spool qorprint.tmp of the work folder (QORTMP) through CUPS, mails the\n"
    "documents that carry a mail address when QORPRINT.INI says Correu=S, and archives each\n"
    "document's PDF under DOCUMENT\\ of the root folder (QORROOT) when [Arxiu] Desa=S.\n"
    "The merge program starts it without arguments, as the installation's QORPRINT.\n"
    "Before mail it checks the run as qorcheck does; what it finds keeps the run's messages\n"
    "back in correu/retinguts.\n"
    "\n"
    "  --resend   send the messages waiting in the outbox (correu/pendents); print nothing\n"
    "  --held     with --resend: the held messages (correu/retinguts) too, as they are\n"
    "  --again    with --resend: the repeats (correu/repeticions) too, sent all the same\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "Exit status: 0 when everything asked was done, 1 otherwise.\n";

// The check before mail: qorcheck's own checks of what makes letters wrong, its errors as they
// are worded there.
std::vector<Problem> checkRunBeforeMail(const SessionEnvironment& session) {
  std::vector<Problem> held;
  const FindingList findings = checkBeforeMail(session);
  for (const Problem& finding : findings.all()) {
    if (finding.severity == Severity::kError) held.push_back(finding);
  }
  return held;
}

}  // namespace

int runPrintProgram(const std::vector<std::string>& arguments, const EnvironmentLookup& env,
                    std::ostream& out, std::ostream& err, bool terminal) {
  bool resending = false;
  ResendOptions resend;
  for (const std::string& argument : arguments) {
    if (argument == "--help") {
      out << kUsage;
      return 0;
    }
    if (argument == "--version") {
      out << "qorprint " << kQorVersion << "\n";
      return 0;
    }
    if (argument == "--resend") {
      resending = true;
    } else if (argument == "--held") {
      resend.held = true;
    } else if (argument == "--again") {
      resend.repeats = true;
    } else {
      err << "qorprint: error: unknown argument \"" << argument << "\": see qorprint --help\n";
      return 1;
    }
  }
  if (!resending && (resend.held || resend.repeats)) {
    err << "qorprint: error: --held and --again go with --resend: see qorprint --help\n";
    return 1;
  }
  const SessionEnvironment session = setUpSession(env);
  if (resending) return resendOutbox(session, resend, terminal, err);
  return printSpool(session, env, terminal, err,
                    [&session] { return checkRunBeforeMail(session); });
}

}  // namespace qor
