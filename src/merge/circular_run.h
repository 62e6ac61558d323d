#ifndef QOR_MERGE_CIRCULAR_RUN_H_
#define QOR_MERGE_CIRCULAR_RUN_H_

#include <string>

#include "merge/run_result.h"
#include "settings/date_settings.h"
#include "settings/merge_options.h"
#include "settings/session.h"

namespace qor {

struct SpoolWatch;

// The language to print in for each requested one: four three-byte slots in the order CAT,
// GLG, OCI, SPA, built from the languages that the template holds.
std::string buildLanguageFallbackTable(const std::string& templateLanguages);

// The table's code for `code`: found by its bytes in "CATGLGOCISPA"; empty when absent.
std::string mapLanguage(const std::string& fallbackTable, const std::string& code);

// The archive path of a letter (before the root folder is put in front) from a "DES0" value.
std::string documentPathFromReference(const std::string& reference);

// Prints one letter per complete data record and copy, and returns what it did (its mail flag is
// raised when a record carries a mail address). The session is only read: a record's "DESLANG"
// changes the run's language for the records after it, not the session's. With `prepareAhead`,
// records are read on a thread of their own while the letters before them are printed; without it,
// one after the other (the same bytes, for tests). `watch`, when given, is the spool's (see
// SpoolWatch).
RunResult runCircularLetters(const SessionEnvironment& session, const MergeOptions& options,
                             const Letterhead& letterhead, bool prepareAhead = true,
                             const SpoolWatch* watch = nullptr);
// The same with the date settings of the root folder's "Tumo.ini" read beforehand.
RunResult runCircularLetters(const SessionEnvironment& session, const MergeOptions& options,
                             const Letterhead& letterhead, const DateSettings& dates,
                             bool prepareAhead = true, const SpoolWatch* watch = nullptr);

}  // namespace qor

#endif  // QOR_MERGE_CIRCULAR_RUN_H_
