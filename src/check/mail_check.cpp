/*
 * Collects into one FindingList what would make mailed letters wrong. For a letter run,
 * checkBeforeMail() goes through the data source once, feeding its records to the language check
 * as they come; the facts from that pass then serve the template check, the short-record check and
 * the closing of the language check. The mail bodies are checked whatever the kind of run.
 */
#include "check/mail_check.h"

#include <algorithm>
#include <map>

#include "base/text.h"
#include "check/language_check.h"
#include "platform/host_fs.h"
#include "settings/mail_body.h"
#include "settings/merge_options.h"
#include "settings/profile_file.h"

namespace qor {

void checkShortRecords(const DataSourceFacts& data, const TemplateFacts& templ,
                       FindingList& findings) {
  if (data.shortRecords.empty() || templ.referencedFields.empty()) return;
  // The place of each field in the header: a record without its last fields lacks those from
  // its count on. A name given twice is found first where it is first.
  std::map<std::string, long> place;
  for (size_t i = 0; i < data.fieldNames.size(); ++i) {
    place.emplace(toUpperAscii(data.fieldNames[i]), static_cast<long>(i));
  }
  const long headerFields = static_cast<long>(data.fieldNames.size());
  // A record lacks a referenced field when it has no more fields than that field's place:
  // those of up to `most` fields, the highest place of a referenced field.
  long most = -1;
  // With the header A, B, C, D and a template that uses B and C, most is 2: a record of 2 fields
  // lacks C, one of 3 lacks nothing the template needs. If no referenced field is in the header,
  // most stays -1 and nothing is reported.
  for (const auto& [name, written] : templ.referencedFields) {
    auto at = place.find(name);
    if (at != place.end()) most = std::max(most, at->second);
  }
  const int kShown = 5;
  int shown = 0;
  for (const DataSourceFacts::ShortRecord& record : data.shortRecords) {
    // Past this test the record lacks at least the field at place most, so the list of missing
    // names cannot end up empty.
    if (record.fields > most) continue;
    std::string missing;
    for (const auto& [name, written] : templ.referencedFields) {
      auto at = place.find(name);
      if (at == place.end() || at->second < record.fields) continue;
      missing += (missing.empty() ? "" : ", ") + quoted(written);
    }
    if (shown++ == kShown) break;
    findings.error(data.shown, record.line,
                   "this record has " + std::to_string(record.fields) + " of the header's " +
                       std::to_string(headerFields) + " fields, so its letter prints " + missing +
                       " as it stands; give the record its last fields");
  }
  long lacking = 0;
  // shortRecordCounts is indexed by number of fields, so this sums the records of 0 to most
  // fields, including those the loop above did not show. With 12 in all, the closing line says 7
  // more.
  for (long f = 0; f <= most && f < static_cast<long>(data.shortRecordCounts.size()); ++f) {
    lacking += data.shortRecordCounts[static_cast<size_t>(f)];
  }
  if (lacking > kShown) {
    findings.add(data.shown, 0, Severity::kError,
                 "and " + std::to_string(lacking - kShown) +
                     " more records without their last fields like those above");
  }
}

void checkMailBodies(const SessionEnvironment& session, FindingList& findings) {
  const std::string profile = session.workFolder + "QORPRINT.INI";
  const std::string shown = hostPathForLookup(profile);
  for (const char* key : kMailBodyKeys) {
    const MailBody body = readMailBody(session.workFolder, session.rootFolder, key);
    if (body.problem.empty()) continue;
    const long line = locateProfileValue(profile, "Correu", key).keyLine;
    const std::string where =
        body.hostPath.empty() ? "" : " (looked for as " + body.hostPath + ")";
    findings.error(shown, line,
                   std::string(key) + " names the file " + quoted(body.file) + ", which " +
                       body.problem + where +
                       ": its messages would have no body, so none is mailed; write the file "
                       "in the root folder (QORROOT), or give the text itself");
  }
}

FindingList checkBeforeMail(const SessionEnvironment& session) {
  FindingList findings;
  const MergeOptions options = readMergeOptions(session.workFolder);
  if (options.Opcio == MergeRun::kLetters) {
    // Needs the template's sections before the first record arrives, and must outlive
    // checkDataSource(), whose callback holds a reference to it.
    RecordLanguageCheck languages(session, templateLanguages(session, options));
    const DataSourceFacts data =
        checkDataSource(options, MergeRun::kLetters, session.rootFolder, findings,
                        [&languages](const RecordLanguage& record) { languages.add(record); });
    // Comes after the data source because it takes those facts; both results are needed by the two
    // calls below.
    const TemplateFacts templ = checkTemplate(session, options, data, findings);
    checkShortRecords(data, templ, findings);
    languages.finish(templ, data, findings);
  }
  checkMailBodies(session, findings);
  return findings;
}

}  // namespace qor
