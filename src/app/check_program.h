#ifndef QOR_APP_CHECK_PROGRAM_H_
#define QOR_APP_CHECK_PROGRAM_H_

#include <ostream>
#include <string>
#include <vector>

#include "settings/session.h"

namespace qor {

// qorcheck: reads what the merge program would read, with the same environment (QORTMP, QORROOT,
// QOREXE, or the options --work, --root and --exe in their place), and writes to `out` one
// finding a line as "file:line: error|warning: message", then a summary of what a run would do.
// `args` are the command-line arguments after the program name. Returns the exit status: 0 no
// findings, 1 warnings only, 2 errors (also for a wrong command line, reported on `err`). With
// `progress` (standard error is a terminal), a line on `err` says what the check is doing.
int runQorCheck(const std::vector<std::string>& args, const EnvironmentLookup& env,
                std::ostream& out, std::ostream& err, bool progress = false);

}  // namespace qor

#endif  // QOR_APP_CHECK_PROGRAM_H_
