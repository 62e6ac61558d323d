#ifndef QOR_CHECK_ENVIRONMENT_CHECK_H_
#define QOR_CHECK_ENVIRONMENT_CHECK_H_

#include "check/finding.h"
#include "settings/session.h"

namespace qor {

// Checks what the merge program takes from its environment: where the work folder comes from
// (QORTMP, else Sessio.ini, else TERM) and whether the programs can write in it, the root folder
// QORROOT and its trailing separator, and the print program QORPRINT in the folder QOREXE names.
// `session` is setUpSession(env).
void checkEnvironment(const EnvironmentLookup& env, const SessionEnvironment& session,
                      FindingList& findings);

}  // namespace qor

#endif  // QOR_CHECK_ENVIRONMENT_CHECK_H_
