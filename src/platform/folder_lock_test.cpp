#include "platform/folder_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/faults.h"
#include "testing/installation.h"

namespace qor {
namespace {

using testing::TempFolder;

// 0 when another process could take the lock on `hostFolder` at once, 1 when it is held.
int lockedByAnother(const std::string& hostFolder) {
  return testing::runInChild([&] {
    const int fd = ::open(hostFolder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return 2;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    return errno == EWOULDBLOCK ? 1 : 3;
  });
}

TEST(FolderLockTest, HeldUntilUnlockedAndLeavesNoFileBehind) {
  TempFolder dir;
  FolderLock lock;
  ASSERT_TRUE(lock.lock(dir.systemPath()));
  EXPECT_TRUE(lock.held());
  EXPECT_EQ(lockedByAnother(dir.path()), 1);
  EXPECT_EQ(testing::folderEntries(dir.path()), std::vector<std::string>{});
  lock.unlock();
  EXPECT_EQ(lockedByAnother(dir.path()), 0);

  // The current folder, as an empty work folder means.
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  EXPECT_TRUE(lock.lock(""));
  EXPECT_EQ(lockedByAnother(dir.path()), 1);
  lock.unlock();
  std::filesystem::current_path(here);
}

TEST(FolderLockTest, AFolderThatCannotBeOpenedHoldsNothing) {
  TempFolder dir;
  testing::writeFile(dir.path() + "file", "x");
  FolderLock lock;
  for (const std::string& path : {dir.path() + "missing/", dir.path() + "file"}) {
    EXPECT_FALSE(lock.lock(path)) << path;
    EXPECT_FALSE(lock.held());
  }
}

}  // namespace
}  // namespace qor
