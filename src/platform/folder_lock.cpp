#include "platform/folder_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

#include "platform/host_fs.h"

namespace qor {
namespace {

// A lock file fit to lock: a regular file of this account's, with one name, that nobody else may
// open. Its bits are narrowed when it is ours but wider.
bool privateLockFile(int fd) {
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
      info.st_nlink != 1) {
    return false;
  }
  if ((info.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0) return false;
  const int flags = ::fcntl(fd, F_GETFL);
  return flags != -1 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// Opens the lock file `name` of the open folder `folder`; what stands there and is not fit (a
// link, a FIFO, another account's file) is replaced by a fresh private file renamed over it.
// -1 when none can be had (in a sticky folder another account's file cannot be replaced).
int openLockFile(int folder, const std::string& name) {
  std::random_device seed;
  std::mt19937 random(seed());
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int fd = ::openat(folder, name.c_str(),
                            O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd >= 0) {
      if (privateLockFile(fd)) return fd;
      ::close(fd);
    } else if (errno != ELOOP && errno != EACCES && errno != EPERM && errno != ENXIO) {
      return -1;
    }
    const std::string fresh = "." + name + "." + std::to_string(random() % 1000000) + ".tmp";
    const int made =
        ::openat(folder, fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (made < 0) return -1;
    ::close(made);
    if (::renameat(folder, fresh.c_str(), folder, name.c_str()) != 0) {
      ::unlinkat(folder, fresh.c_str(), 0);
      return -1;
    }
  }
  return -1;
}

}  // namespace

FolderLock::Outcome FolderLock::lock(const std::string& folder, const std::string& name,
                                     std::chrono::milliseconds wait) {
  unlock();
  holderProcess_ = 0;
  holder_.clear();
  std::string host = folder.empty() ? std::string(".") : hostPathForLookup(folder);
  const int dir = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return Outcome::kUnavailable;
  const int fd = openLockFile(dir, name);
  ::close(dir);
  if (fd < 0) return Outcome::kUnavailable;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  auto pause = std::chrono::milliseconds(10);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      ::close(fd);
      return Outcome::kUnavailable;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      char text[128] = "";
      const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
      ::close(fd);
      long process = 0;
      char since[64] = "";
      if (got > 0 && std::sscanf(text, "pid %ld since %63[0-9: -]", &process, since) >= 1 &&
          process > 0) {
        holderProcess_ = process;
        holder_ = "process " + std::to_string(process);
        if (since[0] != '\0') holder_ += std::string(", since ") + since;
      } else {
        holder_ = "another run";
      }
      return Outcome::kBusy;
    }
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    if (pause < std::chrono::milliseconds(200)) pause *= 2;
  }
  // Who holds it, for a run that waits in vain; the lock holds whether or not this is written.
  const time_t now = ::time(nullptr);
  struct tm local;
  ::localtime_r(&now, &local);
  char stamp[32];
  ::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  const std::string line = "pid " + std::to_string(::getpid()) + " since " + stamp + "\n";
  // Written over the old holder's line, and cut after it only when that was longer: emptying
  // the file first would free its block and, on ext4, have its close start the write-back.
  const ssize_t put = ::pwrite(fd, line.data(), line.size(), 0);
  struct stat info;
  if (put != static_cast<ssize_t>(line.size())) {
    ::ftruncate(fd, 0);  // no holder named rather than a wrong one
  } else if (::fstat(fd, &info) == 0 && info.st_size > static_cast<off_t>(line.size())) {
    ::ftruncate(fd, static_cast<off_t>(line.size()));
  }
  fd_ = fd;
  return Outcome::kHeld;
}

void FolderLock::unlock() {
  if (fd_ < 0) return;
  ::close(fd_);  // closing the only descriptor of the open file releases its lock
  fd_ = -1;
}

}  // namespace qor
