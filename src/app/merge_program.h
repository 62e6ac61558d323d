#ifndef QOR_APP_MERGE_PROGRAM_H_
#define QOR_APP_MERGE_PROGRAM_H_

#include <ostream>
#include <string>
#include <vector>

#include "settings/session.h"

namespace qor {

// The program's one pass: letterhead, session, options, the run that Opcio names, Correu into
// QORPRINT.INI, then the print program, waited for, with what the run did in its environment
// (QORMERGE_RUN). The work folder is locked from before the options are read until the print
// program has ended, so that two runs sharing it take turns. Reports nothing.
void runQorMerge(const EnvironmentLookup& env);

// What the program does with command-line arguments (`args` without the program's name), which
// the suite never passes: --help and --version answer on `out` with status 0, anything else is
// an error on `err` with status 2. No file is touched.
int answerQorMergeArguments(const std::vector<std::string>& args, std::ostream& out,
                            std::ostream& err);

}  // namespace qor

#endif  // QOR_APP_MERGE_PROGRAM_H_
