#include "app/print_program.h"

#include "app/version.h"
#include "print/print_run.h"

namespace qor {
namespace {

constexpr const char* kUsage =
    "usage: qorprint [--resend | --help | --version]\n"
    "\n"
    "Prints the spool qorprint.tmp of the work folder (QORTMP) through CUPS, mails the\n"
    "documents that carry a mail address when QORPRINT.INI says Correu=S, and archives each\n"
    "document's PDF under DOCUMENT\\ of the root folder (QORROOT) when [Arxiu] Desa=S.\n"
    "The merge program starts it without arguments, as the installation's QORPRINT.\n"
    "\n"
    "  --resend   send the messages waiting in the outbox (correu/pendents); print nothing\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "Exit status: 0 when everything asked was done, 1 otherwise.\n";

}  // namespace

int runPrintProgram(const std::vector<std::string>& arguments, const EnvironmentLookup& env,
                    std::ostream& out, std::ostream& err, bool terminal) {
  bool resending = false;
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
      continue;
    }
    err << "qorprint: error: unknown argument \"" << argument << "\": see qorprint --help\n";
    return 1;
  }
  const SessionEnvironment session = setUpSession(env);
  if (resending) return resendOutbox(session, terminal, err);
  return printSpool(session, env, terminal, err);
}

}  // namespace qor
