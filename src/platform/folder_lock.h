#ifndef QOR_PLATFORM_FOLDER_LOCK_H_
#define QOR_PLATFORM_FOLDER_LOCK_H_

#include <string>

namespace qor {

// An advisory lock on a folder, held from lock() until unlock() or the object's end, so that
// two runs sharing a work folder take turns instead of writing its files at once. The lock is
// taken on the folder itself: no file is made or left behind. A started program does not hold
// it.
class FolderLock {
 public:
  FolderLock() = default;
  ~FolderLock() { unlock(); }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Waits, without a time limit, until the lock on `folder` (a system path; empty for the
  // current folder) is this object's. False when the folder cannot be opened or locked: nothing
  // is held then.
  bool lock(const std::string& folder);
  void unlock();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace qor

#endif  // QOR_PLATFORM_FOLDER_LOCK_H_
