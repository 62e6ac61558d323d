#ifndef QOR_APP_PREVIEW_PROGRAM_H_
#define QOR_APP_PREVIEW_PROGRAM_H_

#include <ostream>
#include <string>
#include <vector>

#include "settings/session.h"

namespace qor {

// The print program for a host without the suite's own: started as QORPRINT, it reads the spool
// qorprint.tmp of the work folder (found as the merge program finds it) and the key Correu of
// QORPRINT.INI, and writes into the preview folder (QORPREVIEW, else "preview\" in the work
// folder) qorprint.pdf, qorprint.txt and, when Correu is "S", correu.txt, the list of the
// documents to mail. Problems go to `err` with their spool line; a summary goes to `out`.
// Returns the exit status: 0, 1 when spool lines had problems, 2 when a file could not be read
// or written.
int runPreview(const EnvironmentLookup& env, std::ostream& out, std::ostream& err);

// What the program does with command-line arguments (`args` without the program's name), which
// the merge program never passes: --help and --version answer on `out` with status 0, anything
// else is an error on `err` with status 2.
int answerPreviewArguments(const std::vector<std::string>& args, std::ostream& out,
                           std::ostream& err);

}  // namespace qor

#endif  // QOR_APP_PREVIEW_PROGRAM_H_
