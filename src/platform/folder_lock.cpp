#include "platform/folder_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/host_fs.h"

namespace qor {

bool FolderLock::lock(const std::string& folder) {
  unlock();
  std::string host = folder.empty() ? std::string(".") : hostPathForLookup(folder);
  const int fd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int locked;
  while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
  }
  if (locked != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void FolderLock::unlock() {
  if (fd_ < 0) return;
  ::close(fd_);  // closing the only descriptor of the open folder releases its lock
  fd_ = -1;
}

}  // namespace qor
