#ifndef QOR_APP_IMPORT_PROGRAM_H_
#define QOR_APP_IMPORT_PROGRAM_H_

#include <ostream>
#include <string>
#include <vector>

namespace qor {

// The converter an installation needs between the files people edit and the files the merge
// program reads: spreadsheet CSV into data sources and back, and templates into readable UTF-8
// text and back. `args` are the command-line arguments after the program's name. Problems go to
// `err` as "qorimport: FILE:ROW:COLUMN: error: ..."; a progress line too when `terminal`.
// Returns the exit status: 0 done (warnings may have been given), 1 the input had errors and
// nothing was written, 2 a usage error or a file that could not be read or written.
int runImport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              bool terminal);

}  // namespace qor

#endif  // QOR_APP_IMPORT_PROGRAM_H_
