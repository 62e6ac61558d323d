#ifndef QOR_CONVERT_OUTPUT_FILE_H_
#define QOR_CONVERT_OUTPUT_FILE_H_

#include <string>

#include "platform/replacing_file.h"

namespace qor {

// Opens `file` to become `path` with the permission bits (and, where the process may, the owner
// and group) of the file it replaces, so that a data source kept private stays so; a new file
// gets 0644.
bool openReplacingFile(ReplacingFile* file, const std::string& path);

}  // namespace qor

#endif  // QOR_CONVERT_OUTPUT_FILE_H_
