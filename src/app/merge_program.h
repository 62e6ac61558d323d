#ifndef QOR_APP_MERGE_PROGRAM_H_
#define QOR_APP_MERGE_PROGRAM_H_

#include "settings/session.h"

namespace qor {

// The program's one pass: letterhead, session, options, the run that Opcio names, Correu into
// QORPRINT.INI, then the print program, waited for. Reports nothing.
void runQorMerge(const EnvironmentLookup& env);

}  // namespace qor

#endif  // QOR_APP_MERGE_PROGRAM_H_
