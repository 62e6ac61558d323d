#ifndef QOR_CONVERT_IMPORT_RUN_H_
#define QOR_CONVERT_IMPORT_RUN_H_

#include <ostream>
#include <string>
#include <vector>

#include "convert/import_options.h"

namespace qor {

// The conversions, each of a command whose arguments were found sound: messages go to `err` as
// "qorimport: FILE:ROW:COLUMN: error: ..." (a progress line too for importData when `terminal`),
// what was written to `out`. Each returns the exit status: 0 done (warnings may have been given),
// 1 the input had errors and nothing was written, 2 a file that could not be read or written.
int importData(const ImportCommand& command, std::ostream& out, std::ostream& err, bool terminal);
int addWords(const ImportCommand& command, std::ostream& out, std::ostream& err);
int exportData(const ImportCommand& command, std::ostream& out, std::ostream& err);
int convertTemplate(const ImportCommand& command, std::ostream& out, std::ostream& err);

}  // namespace qor

#endif  // QOR_CONVERT_IMPORT_RUN_H_
