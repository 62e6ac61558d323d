#ifndef QOR_CHECK_LANGUAGE_CHECK_H_
#define QOR_CHECK_LANGUAGE_CHECK_H_

#include <map>
#include <string>
#include <vector>

#include "check/data_source_check.h"
#include "check/finding.h"
#include "check/template_check.h"
#include "settings/session.h"

namespace qor {

// Follows the language of every letter as the run chooses it (the session's language, each
// record's DESLANG, the fallback between the template's sections) and reports the recipients
// whose letter prints nothing because their language matches no section, and the languages the
// template lacks with the one each falls back to. The records come one at a time, as the data
// source is read; what is kept of them is bounded (the first few of each finding and a count).
class RecordLanguageCheck {
 public:
  // `languages`: the codes of the template's sections, as templateLanguages gives them.
  RecordLanguageCheck(const SessionEnvironment& session, std::string languages);

  void add(const RecordLanguage& record);
  // Says what was found, once the template and the data source have been checked; nothing of
  // the records when the template's sections are not those the records were followed with.
  void finish(const TemplateFacts& templ, const DataSourceFacts& data, FindingList& findings);

 private:
  // A record whose letter prints nothing, or whose DESLANG only happens to match.
  struct Noted {
    bool dropped = false;  // else odd
    long line = 0;
    bool hasDeslang = false;
    std::string asked;
    std::string language;
  };
  struct Fallback {
    long records = 0;
    long firstLine = 0;
    std::string printsIn;
  };

  std::string languages_;
  std::string table_;
  std::string idioma_;
  std::vector<Noted> noted_;  // in record order, as many as the caps let through
  FindingCap dropped_;
  FindingCap odd_;
  std::map<std::string, Fallback> fallbacks_;  // by the language asked for
};

}  // namespace qor

#endif  // QOR_CHECK_LANGUAGE_CHECK_H_
