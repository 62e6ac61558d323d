#ifndef QOR_CHECK_MAIL_CHECK_H_
#define QOR_CHECK_MAIL_CHECK_H_

#include "check/data_source_check.h"
#include "check/finding.h"
#include "check/template_check.h"
#include "settings/session.h"

namespace qor {

// Reports the complete records with fewer fields than the header names whose missing fields the
// template refers to: their letters print those references as they stand ("@DES0").
void checkShortRecords(const DataSourceFacts& data, const TemplateFacts& templ,
                       FindingList& findings);

// Reports every body key of [Correu] in QORPRINT.INI (Text and one per language) that names a
// file which gives no body: missing, empty, unreadable or outside the root folder.
void checkMailBodies(const SessionEnvironment& session, FindingList& findings);

// The checks that say whether the letters of a run would be mailed wrong, as qorcheck makes
// them: the data source, the template with its includes, the records' fields and languages
// (for a letter run of QorMerge.ini) and the mail bodies. The print program makes them before
// it hands any message to a server; any error among them keeps the run's messages back.
FindingList checkBeforeMail(const SessionEnvironment& session);

}  // namespace qor

#endif  // QOR_CHECK_MAIL_CHECK_H_
