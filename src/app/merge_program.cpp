#include "app/merge_program.h"

#include <chrono>

#include "app/version.h"
#include "merge/circular_run.h"
#include "merge/label_run.h"
#include "platform/folder_lock.h"
#include "platform/process.h"
#include "settings/date_settings.h"
#include "settings/merge_options.h"
#include "settings/profile_file.h"
#include "spool/run_outcome.h"

namespace qor {
namespace {

const char kUsage[] =
    "Usage: qormerge\n"
    "       qormerge --help | --version\n"
    "\n"
    "Carries out the mailing that QorMerge.ini (section MailMerge) in the work folder names:\n"
    "circular letters (Opcio=C) or address labels (Opcio=E) into the print spool qorprint.tmp.\n"
    "Then it writes Correu into QORPRINT.INI and starts QORPRINT from the programs folder,\n"
    "telling it in QORMERGE_RUN what the run did, and waits for it.\n"
    "\n"
    "The suite starts it without arguments, with its environment set:\n"
    "  QORTMP   the work folder (when unset: Dir in section Terminal of Sessio.ini, else TERM)\n"
    "  QORROOT  the suite's root folder, with its trailing separator\n"
    "  QOREXE   the folder of the suite's programs, with its trailing separator\n"
    "\n"
    "It prints nothing and always ends with status 0; qorcheck tells what a run would do and\n"
    "what would go wrong.\n";

// The work folder's lock file, and how long a run waits for another run's print program.
constexpr const char* kWorkFolderLockName = ".qormerge.lock";
constexpr std::chrono::minutes kWorkFolderLockWait{5};

RunOutcome outcomeOf(const MergeOptions& options, const RunResult& result, bool ranToItsEnd,
                     bool correuWritten) {
  RunOutcome o;
  if (options.Opcio == MergeRun::kLetters) o.run = RunOutcome::Run::kLetters;
  if (options.Opcio == MergeRun::kLabels) o.run = RunOutcome::Run::kLabels;
  if (o.run != RunOutcome::Run::kNone) {
    // A run that did not come to its end cannot have written its spool whole.
    if (!ranToItsEnd) {
      o.spool = RunOutcome::Spool::kCut;
    } else if (result.spoolCreated) {
      o.spool = result.spoolWhole ? RunOutcome::Spool::kWhole : RunOutcome::Spool::kCut;
    }
  }
  o.correuWritten = correuWritten;
  o.records = result.records;
  o.letters = result.letters;
  o.labels = result.labels;
  o.mail = result.mail;
  o.languages = result.documentLanguages;
  o.overlong = result.overlongRecords;
  o.firstOverlong = result.firstOverlongRecord;
  return o;
}

}  // namespace

void runQorMerge(const EnvironmentLookup& env) {
  // Read once for the letterhead, the language and the date settings.
  const ProfileFile userProfile(env("QORROOT") + "Tumo.ini");
  const Letterhead letterhead = readLetterhead(userProfile);
  SessionEnvironment session = setUpSession(env, &userProfile);
  // Held until the print program has ended; a folder that cannot be locked is used unlocked. The
  // wait is bounded: past it this execution touches none of the folder's files, and the print
  // program is told who holds the folder, and says so.
  FolderLock workFolderLock;
  if (workFolderLock.lock(session.workFolder, kWorkFolderLockName, kWorkFolderLockWait) ==
      FolderLock::Outcome::kBusy) {
    RunOutcome busy;
    busy.busy = true;
    busy.busyHolder = workFolderLock.holderProcess();
    runProgramAndWait(session.programsFolder + "QORPRINT",
                      environmentWith(kRunOutcomeVariable, formatRunOutcome(busy)));
    return;
  }
  const MergeOptions options = readMergeOptions(session.workFolder);

  RunResult result;
  bool ranToItsEnd = true;
  try {
    if (options.Opcio == MergeRun::kLetters) {
      result = runCircularLetters(session, options, letterhead, readDateSettings(userProfile));
    } else if (options.Opcio == MergeRun::kLabels) {
      result = runLabels(session, options);
    }
  } catch (...) {
    // Whatever the run did, Correu is written and the print program started.
    ranToItsEnd = false;
  }

  const bool correuWritten = writeProfileValue(session.workFolder + "QORPRINT.INI", "Opcions",
                                               "Correu", result.mailFlag ? "S" : "N");
  const RunOutcome outcome = outcomeOf(options, result, ranToItsEnd, correuWritten);
  runProgramAndWait(session.programsFolder + "QORPRINT",
                    environmentWith(kRunOutcomeVariable, formatRunOutcome(outcome)));
}

int answerQorMergeArguments(const std::vector<std::string>& args, std::ostream& out,
                            std::ostream& err) {
  if (args.size() == 1 && args[0] == "--help") {
    out << kUsage << std::flush;
    return out ? 0 : 1;
  }
  if (args.size() == 1 && args[0] == "--version") {
    out << "qormerge " << kQorVersion << "\n" << std::flush;
    return out ? 0 : 1;
  }
  const std::string what = args.empty() ? std::string() : args[0];
  err << "qormerge: error: unknown argument '" << what
      << "': the suite starts qormerge without arguments; see qormerge --help\n";
  return 2;
}

}  // namespace qor
