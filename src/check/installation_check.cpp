#include "check/installation_check.h"

#include <exception>
#include <thread>
#include <utility>

#include "check/data_source_check.h"
#include "check/environment_check.h"
#include "check/language_check.h"
#include "check/mail_check.h"
#include "check/page_check.h"
#include "check/print_profile_check.h"
#include "check/profile_check.h"
#include "check/template_check.h"
#include "merge/data_source.h"
#include "merge/template_interpreter.h"
#include "platform/host_fs.h"
#include "settings/merge_options.h"

namespace qor {

namespace {

// The records the tried run found with a line past its bound, as a problem of the first of them.
void reportOverlongRecords(const MergeOptions& options, const RunResult& result,
                           FindingList& findings) {
  if (result.overlongRecords == 0) return;
  const long more = static_cast<long>(result.overlongRecords) - 1;
  findings.warning(hostPathForLookup(options.Merge), 0,
                   "record " + std::to_string(result.firstOverlongRecord) +
                       (more > 0 ? " (and " + std::to_string(more) + " more)" : std::string()) +
                       " has a line of more than " + std::to_string(kDataLineBytes) +
                       " bytes, or a text line that its fields would grow past " +
                       std::to_string(kSubstitutedLineBytes) +
                       " bytes: the run cuts the line there and leaves the rest out (a line "
                       "prints 240 columns at most); shorten the record's values, and make no "
                       "value refer to its own field");
}

}  // namespace

InstallationCheck checkInstallation(const EnvironmentLookup& env,
                                    const std::function<void(const char*)>& progress,
                                    const QueueCheck& queues) {
  auto say = [&progress](const char* what) {
    if (progress) progress(what);
  };
  InstallationCheck check;
  say("reading the installation");
  FindingList& findings = check.findings;
  const Letterhead letterhead = readLetterhead(env("QORROOT"));
  const SessionEnvironment session = setUpSession(env);
  checkEnvironment(env, session, findings);
  const OptionsVerdict verdict = checkProfiles(session, findings);
  const MergeOptions options = readMergeOptions(session.workFolder);
  // The run is tried in a temporary folder on a thread of its own while the installation's files
  // are checked: it reads them as the checks do, and writes only its own folder. What it finds
  // about the pages is said after the rest, as when the trial followed the checks.
  RunSummary summary;
  FindingList pageFindings;
  std::exception_ptr trialFailure;
  std::thread trial([&] {
    try {
      summary = summariseRun(
          session, options, letterhead, verdict.run,
          [&](const std::string& spool) {
            checkPageGeometry(session, verdict.run, spool, pageFindings);
          },
          kCheckedPages);
    } catch (...) {
      trialFailure = std::current_exception();
    }
  });
  struct Joined {
    std::thread& thread;
    ~Joined() {
      if (thread.joinable()) thread.join();
    }
  } joined{trial};
  // The checks the print program makes before mail begin here (see checkBeforeMail).
  const int errorsBeforeMailChecks = findings.errors();
  if (verdict.run == MergeRun::kLetters) {
    // Each record's language is followed as the data source is read, so that no record need
    // be kept: the template's sections are read for it beforehand.
    RecordLanguageCheck languages(session, templateLanguages(session, options));
    const DataSourceFacts data =
        checkDataSource(options, verdict.run, session.rootFolder, findings,
                        [&languages](const RecordLanguage& record) { languages.add(record); });
    const TemplateFacts templ = checkTemplate(session, options, data, findings);
    checkShortRecords(data, templ, findings);
    languages.finish(templ, data, findings);
  } else if (verdict.run != MergeRun::kNone) {
    checkDataSource(options, verdict.run, session.rootFolder, findings);
  }
  checkMailBodies(session, findings);
  check.mailHeld = findings.errors() > errorsBeforeMailChecks;
  check.mailDryRun = checkPrintProfile(session, findings).dryRun;
  if (queues) checkPrintQueue(session, queues, findings);
  say("trying the run in a temporary folder");
  trial.join();
  if (trialFailure) std::rethrow_exception(trialFailure);
  check.summary = std::move(summary);
  for (const Problem& p : pageFindings.all()) findings.add(p.file, p.line, p.severity, p.message);
  reportOverlongRecords(options, check.summary.result, findings);
  return check;
}

}  // namespace qor
