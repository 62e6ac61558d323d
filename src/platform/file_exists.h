#ifndef QOR_PLATFORM_FILE_EXISTS_H_
#define QOR_PLATFORM_FILE_EXISTS_H_

#include <string>

namespace qor {

// Whether an include's file is there to be read: true only for a regular file whose owner may
// write it. A folder, a missing file and a read-only file all count as not existing.
bool fileExists(const std::string& path);

}  // namespace qor

#endif  // QOR_PLATFORM_FILE_EXISTS_H_
