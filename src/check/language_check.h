#ifndef QOR_CHECK_LANGUAGE_CHECK_H_
#define QOR_CHECK_LANGUAGE_CHECK_H_

#include "check/data_source_check.h"
#include "check/finding.h"
#include "check/template_check.h"
#include "settings/session.h"

namespace qor {

// Follows the language of every letter as the run chooses it (the session's language, each
// record's DESLANG, the fallback between the template's sections) and reports the recipients
// whose letter prints nothing because their language matches no section, and the languages the
// template lacks with the one each falls back to.
void checkRecordLanguages(const SessionEnvironment& session, const TemplateFacts& templ,
                          const DataSourceFacts& data, FindingList& findings);

}  // namespace qor

#endif  // QOR_CHECK_LANGUAGE_CHECK_H_
