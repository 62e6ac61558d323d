/*
 * Replays which language section of the template a letter would print in, record by record, and
 * afterwards turns what it collected into findings. The constructor fixes the sections and the
 * starting language. add() must see the records in data source order, because a DESLANG also
 * changes the language of the records after it, and finish() comes last. A record is noted as
 * printing nothing, noted as matching by an odd code, counted as a fallback, or passes without
 * remark.
 */
#include "check/language_check.h"

#include <utility>

#include "check/profile_check.h"
#include "merge/circular_run.h"

namespace qor {

// The table is built from the member, since the parameter has already been moved from; this relies
// on languages_ being declared before table_.
RecordLanguageCheck::RecordLanguageCheck(const SessionEnvironment& session, std::string languages)
    : languages_(std::move(languages)),
      table_(buildLanguageFallbackTable(languages_)),
      idioma_(session.Idioma) {}

void RecordLanguageCheck::add(const RecordLanguage& record) {
  std::string asked = idioma_;
  std::string language = mapLanguage(table_, idioma_);
  if (record.DESLANG) {
    asked = *record.DESLANG;
    language = mapLanguage(table_, asked);
    // What carries over is the language mapped to, not the code asked for: if OCI falls back to
    // CAT, a following record without DESLANG starts from CAT.
    idioma_ = makeLanguageCode(language);
  }
  // Only a section of the template prints: a code the table does not lead to one of them
  // (none, or bytes that happen to match part of the table) prints nothing.
  bool printed = false;
  // languages_ is a run of three-letter codes, so steps of 3 compare whole codes: in CATSPA, CAT
  // and SPA match but TSP does not.
  for (size_t i = 0; i + 3 <= languages_.size() && !language.empty(); i += 3) {
    printed = printed || languages_.compare(i, 3, language) == 0;
  }
  if (!printed) {
    if (dropped_.take()) noted_.push_back({true, record.line, record.DESLANG.has_value(), asked});
    return;
  }
  if (record.DESLANG && !isLanguageCode(asked)) {
    if (odd_.take()) noted_.push_back({false, record.line, true, asked, language});
    return;
  }
  if (languages_.find(asked) == std::string::npos) {
    Fallback& f = fallbacks_[asked];
    if (f.records++ == 0) f.firstLine = record.line;
    f.printsIn = language;
  }
}

void RecordLanguageCheck::finish(const TemplateFacts& templ, const DataSourceFacts& data,
                                 FindingList& findings) {
  if (!templ.read) return;
  if (templ.languages.empty()) {
    findings.error(templ.shown, 0,
                   "has no language section (a line of byte 127, I and a code such as CAT): the "
                   "letters print nothing; put the text under one section per language");
    return;
  }
  // The notes hold only for the sections they were made with, so a different list makes them
  // meaningless.
  if (!data.usable || templ.languages != languages_) return;
  for (const Noted& n : noted_) {
    if (!n.dropped) {
      findings.warning(data.shown, n.line,
                       "DESLANG " + quoted(n.asked) +
                           " is none of CAT, GLG, OCI, SPA, yet matches "
                           "part of their names: the letter prints in " +
                           n.language + "; write one of the four codes");
      continue;
    }
    findings.error(data.shown, n.line,
                   n.hasDeslang
                       ? "DESLANG " + quoted(n.asked) +
                             " is none of CAT, GLG, OCI, SPA (capital "
                             "letters): this recipient's letter prints nothing, nor do those of "
                             "the records after it without DESLANG; write one of the four codes"
                       : "this record has no DESLANG and takes the run's language " +
                             quoted(n.asked) +
                             ", which matches no language: its letter prints "
                             "nothing; give it DESLANG, or set Idioma in TumoTerm.ini");
  }
  dropped_.finish(findings, data.shown, Severity::kError, "recipients whose letters print nothing");
  odd_.finish(findings, data.shown, Severity::kWarning, "DESLANG values");
  for (const auto& [asked, f] : fallbacks_) {
    findings.warning(
        data.shown, f.firstLine,
        std::to_string(f.records) + (f.records == 1 ? " record asks" : " records ask") + " for " +
            asked + " (the first here), which the template " + templ.shown +
            " lacks: " + (f.records == 1 ? "it prints" : "they print") + " in " + f.printsIn +
            "; add a section for " + asked + " if they should have their own");
  }
}

}  // namespace qor
