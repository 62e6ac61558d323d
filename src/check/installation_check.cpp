#include "check/installation_check.h"

#include "check/data_source_check.h"
#include "check/environment_check.h"
#include "check/language_check.h"
#include "check/mail_check.h"
#include "check/page_check.h"
#include "check/profile_check.h"
#include "check/template_check.h"
#include "settings/merge_options.h"

namespace qor {

InstallationCheck checkInstallation(const EnvironmentLookup& env,
                                    const std::function<void(const char*)>& progress) {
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
  say("trying the run in a temporary folder");
  check.summary = summariseRun(session, options, letterhead, verdict.run,
                               [&](const std::string& spool) {
                                 checkPageGeometry(session, verdict.run, spool, findings);
                               });
  return check;
}

}  // namespace qor
