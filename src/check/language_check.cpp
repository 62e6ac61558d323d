#include "check/language_check.h"

#include <map>

#include "check/profile_check.h"
#include "merge/circular_run.h"

namespace qor {

void checkRecordLanguages(const SessionEnvironment& session, const TemplateFacts& templ,
                          const DataSourceFacts& data, FindingList& findings) {
  if (!templ.read) return;
  if (templ.languages.empty()) {
    findings.error(templ.shown, 0,
                   "has no language section (a line of byte 127, I and a code such as CAT): the "
                   "letters print nothing; put the text under one section per language");
    return;
  }
  if (!data.usable) return;
  const std::string table = buildLanguageFallbackTable(templ.languages);
  std::string idioma = session.Idioma;
  FindingCap dropped;
  FindingCap odd;
  struct Fallback {
    long records = 0;
    long firstLine = 0;
    std::string printsIn;
  };
  std::map<std::string, Fallback> fallbacks;  // by the language asked for
  for (const RecordLanguage& record : data.records) {
    std::string asked = idioma;
    std::string language = mapLanguage(table, idioma);
    if (record.DESLANG) {
      asked = *record.DESLANG;
      language = mapLanguage(table, asked);
      idioma = makeLanguageCode(language);
    }
    // Only a section of the template prints: a code the table does not lead to one of them
    // (none, or bytes that happen to match part of the table) prints nothing.
    bool printed = false;
    for (size_t i = 0; i + 3 <= templ.languages.size() && !language.empty(); i += 3) {
      printed = printed || templ.languages.compare(i, 3, language) == 0;
    }
    if (!printed) {
      if (!dropped.take()) continue;
      findings.error(data.shown, record.line,
                     record.DESLANG
                         ? "DESLANG " + quoted(asked) +
                               " is none of CAT, GLG, OCI, SPA (capital "
                               "letters): this recipient's letter prints nothing, nor do those of "
                               "the records after it without DESLANG; write one of the four codes"
                         : "this record has no DESLANG and takes the run's language " +
                               quoted(asked) +
                               ", which matches no language: its letter prints "
                               "nothing; give it DESLANG, or set Idioma in TumoTerm.ini");
      continue;
    }
    if (record.DESLANG && !isLanguageCode(asked) && odd.take()) {
      findings.warning(data.shown, record.line,
                       "DESLANG " + quoted(asked) +
                           " is none of CAT, GLG, OCI, SPA, yet matches "
                           "part of their names: the letter prints in " +
                           language + "; write one of the four codes");
      continue;
    }
    if (templ.languages.find(asked) == std::string::npos) {
      Fallback& f = fallbacks[asked];
      if (f.records++ == 0) f.firstLine = record.line;
      f.printsIn = language;
    }
  }
  dropped.finish(findings, data.shown, Severity::kError, "recipients whose letters print nothing");
  odd.finish(findings, data.shown, Severity::kWarning, "DESLANG values");
  for (const auto& [asked, f] : fallbacks) {
    findings.warning(
        data.shown, f.firstLine,
        std::to_string(f.records) + (f.records == 1 ? " record asks" : " records ask") + " for " +
            asked + " (the first here), which the template " + templ.shown +
            " lacks: " + (f.records == 1 ? "it prints" : "they print") + " in " + f.printsIn +
            "; add a section for " + asked + " if they should have their own");
  }
}

}  // namespace qor
