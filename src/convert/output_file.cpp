/*
 * Opens outputs through ReplacingFile with mode 0644 and keepOwnership set, returning its result.
 */
#include "convert/output_file.h"

#include "platform/host_fs.h"

namespace qor {

bool openReplacingFile(ReplacingFile* file, const std::string& path) {
  return file->open(path, ReplacingFile::Options{.mode = 0644, .keepOwnership = true});
}

}  // namespace qor
