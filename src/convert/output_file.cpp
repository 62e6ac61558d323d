#include "convert/output_file.h"

#include "platform/host_fs.h"

namespace qor {

bool openReplacingFile(ReplacingFile* file, const std::string& path) {
  unsigned mode = 0644;
  if (!hostFileMode(hostPathForCreate(path), &mode)) mode = 0644;
  return file->open(path, mode & 0777);
}

}  // namespace qor
