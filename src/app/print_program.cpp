/*
 * Turns the command line into one of four runs: printing the spool, resending the outbox, printing
 * chosen messages or printing a calibration page. Arguments are first read into flags, then
 * combinations that don't fit together are refused, and only then is the session set up from the
 * environment and handed to the chosen run. A spool run also gets a check to make before mail,
 * which passes on errors alone. Spool and resend runs can go through the run guard; the other two
 * are called directly.
 */
#include "app/print_program.h"

#include "app/version.h"
#include "check/mail_check.h"
#include "print/calibration_job.h"
#include "print/print_run.h"
#include "print/run_guard.h"

namespace qor {
namespace {

// A test compares the start of this text with its own copy, so its first line changes in both
// places.
constexpr const char* kUsage =
    "usage: qorprint [--resend [--held] [--again] [--to ADDRESS MESSAGE] | --print MESSAGE...\n"
    "                | --calibrate [DEVICE] | --help | --version]\n"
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
    "  --to ADDRESS MESSAGE\n"
    "             with --resend: the refused MESSAGE (an .eml of correu/rebutjats) to ADDRESS\n"
    "  --print MESSAGE...\n"
    "             print the documents of refused or held messages on the terminal's device\n"
    "  --calibrate [DEVICE]\n"
    "             print the calibration page of DEVICE (default: Sortida of TumoTerm.ini) as\n"
    "             [Pagina DEVICE] of QORPRINT.INI sets it up; for P, write it into the preview\n"
    "             folder; print nothing else (see docs/paper.md)\n"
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
    // Findings of a lower severity are dropped here, so a run with warnings alone gives an empty
    // list.
    if (finding.severity == Severity::kError) held.push_back(finding);
  }
  return held;
}

}  // namespace

int runPrintProgram(const std::vector<std::string>& arguments, const EnvironmentLookup& env,
                    std::ostream& out, std::ostream& err, bool terminal, bool guarded) {
  bool resending = false;
  bool calibrating = false;
  std::string device;
  bool printing = false;
  ResendOptions resend;
  std::vector<std::string> messages;  // after --print, or the one after --to ADDRESS
  // Returns the exit status 1, so a caller can report and leave in one statement.
  auto usageError = [&err](const std::string& what) {
    err << "qorprint: error: " << what << ": see qorprint --help\n";
    return 1;
  };
  // Arguments act in order: "--help -x" shows the help and returns 0, while "-x --help" stops at
  // -x with an error.
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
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
    } else if (argument == "--to") {
      if (i + 1 >= arguments.size()) return usageError("--to needs an address and a message");
      // Takes the next argument whatever it looks like; the increment keeps the loop from reading
      // it again.
      resend.readdressTo = arguments[++i];
    } else if (argument == "--calibrate") {
      calibrating = true;
      // The device is optional: "--calibrate L1" takes L1, but "--calibrate --resend" leaves the
      // device empty and the loop reads --resend next.
      if (i + 1 < arguments.size() && arguments[i + 1].rfind("--", 0) != 0) device = arguments[++i];
    } else if (argument == "--print") {
      printing = true;
    } else if (!argument.empty() && argument[0] != '-' &&
               (printing || !resend.readdressTo.empty())) {
      // A bare word counts only after --print or --to, so "MESSAGE --print" is refused as an
      // unknown argument.
      messages.push_back(argument);
    } else {
      return usageError("unknown argument \"" + argument + "\"");
    }
  }
  if (!resending && (resend.held || resend.repeats || !resend.readdressTo.empty())) {
    return usageError("--held, --again and --to go with --resend");
  }
  if (resending && calibrating) {
    err << "qorprint: error: --resend and --calibrate are two runs: give one\n";
    return 1;
  }
  if (printing && (resending || calibrating || messages.empty())) {
    return usageError("--print takes the messages to print, and nothing else");
  }
  if (!resend.readdressTo.empty()) {
    if (messages.size() != 1) return usageError("--to takes an address and one message");
    resend.refusedMessage = messages[0];
  }
  // Nothing before this point needs the session, so help, version and usage errors return without
  // setting one up.
  const SessionEnvironment session = setUpSession(env);
  if (printing) return printMessages(session, messages, err);
  if (calibrating) return printCalibrationPage(session, device, env("QORPREVIEW"), err);
  // Captures by reference, so it may be called only while this function is running. A resend makes
  // no use of the committed callback.
  auto run = [&](const RunCommitted& committed) {
    if (resending) return resendOutbox(session, resend, terminal, err);
    return printSpool(session, env, terminal, err,
                      [&session] { return checkRunBeforeMail(session); }, committed);
  };
  // Runs in this process, with a null callback because no guard is there to be told.
  if (!guarded) return run(nullptr);
  return runGuarded({session, env("QORPREVIEW"), resending}, err, run);
}

}  // namespace qor
