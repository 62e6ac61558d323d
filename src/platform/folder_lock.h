#ifndef QOR_PLATFORM_FOLDER_LOCK_H_
#define QOR_PLATFORM_FOLDER_LOCK_H_

#include <chrono>
#include <string>

namespace qor {

// An advisory lock that the runs sharing a folder take turns on, so that two runs do not write
// its files at once. It is an flock on a lock file in the folder that only the program's account
// can open: created with mode 0600 without following a link, and replaced by a fresh one when what
// stands there is not a regular file of this account's alone. No other account that may read or
// write the folder can so hold the lock and block the runs. The holder writes its process id and
// the time it took the lock into the file, so that a run that waits in vain can say who holds it.
// The file stays when the lock is released: removing it could let two runs hold two files. A
// started program does not hold the lock.
class FolderLock {
 public:
  enum class Outcome {
    kHeld,         // this object holds the lock
    kBusy,         // another run held it for the whole wait; see holder()
    kUnavailable,  // the folder or its lock file cannot be opened or locked: nothing is held
  };

  FolderLock() = default;
  ~FolderLock() { unlock(); }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Locks `folder` (a system path; empty for the current folder) through its lock file `name`,
  // waiting at most `wait` for a run that holds it.
  Outcome lock(const std::string& folder, const std::string& name,
               std::chrono::milliseconds wait);
  void unlock();
  bool held() const { return fd_ >= 0; }

  // After kBusy: the process that holds the lock, as its lock file says (0 when it says none),
  // and a line saying who and since when ("process 1234, since 2026-12-20 20:01:02").
  long holderProcess() const { return holderProcess_; }
  const std::string& holder() const { return holder_; }

 private:
  int fd_ = -1;
  long holderProcess_ = 0;
  std::string holder_;
};

}  // namespace qor

#endif  // QOR_PLATFORM_FOLDER_LOCK_H_
