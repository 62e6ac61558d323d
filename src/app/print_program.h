#ifndef QOR_APP_PRINT_PROGRAM_H_
#define QOR_APP_PRINT_PROGRAM_H_

#include <ostream>
#include <string>
#include <vector>

#include "settings/session.h"

namespace qor {

// The installation's print program on a POSIX host, started as QORPRINT by the merge program
// (no arguments, the session's environment) or by hand. It reads the spool qorprint.tmp of the
// work folder one page at a time and, as QORPRINT.INI asks, prints its pages as one PDF job
// through CUPS (the device "P" is the screen: the preview's files instead of a job), mails the
// documents with an address through the work folder's outbox, and archives every document's PDF
// under DOCUMENT\ in the root folder. When the merge program says (QORMERGE_RUN) that this run
// wrote no whole spool, nothing is printed or mailed. `--resend` sends the outbox's pending
// messages and nothing else. A report goes to `err`; a progress line too when `terminal`.
// Returns the exit status: 0 when everything asked was done, 1 otherwise. With `guarded` (the
// program itself, which has no other thread yet) the run goes on in a child process, and
// whatever ends that early still ends the run with its report (print/run_guard.h).
int runPrintProgram(const std::vector<std::string>& arguments, const EnvironmentLookup& env,
                    std::ostream& out, std::ostream& err, bool terminal, bool guarded = false);

}  // namespace qor

#endif  // QOR_APP_PRINT_PROGRAM_H_
