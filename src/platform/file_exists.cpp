/*
 * Leaves the whole question to the host layer's check for writable regular files.
 */
#include "platform/file_exists.h"

#include "platform/host_fs.h"

namespace qor {

bool fileExists(const std::string& path) { return isWritableRegularFile(path); }

}  // namespace qor
