#include "platform/folder_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/faults.h"
#include "testing/installation.h"
#include "testing/process.h"

namespace qor {
namespace {

using std::chrono::milliseconds;
using testing::TempFolder;

constexpr const char* kName = ".qormerge.lock";

// 0 when another process of this account could take the lock file at once, 1 when it is held.
int lockedByAnother(const std::string& hostFile) {
  return testing::runInChild([&] {
    const int fd = ::open(hostFile.c_str(), O_RDWR);
    if (fd < 0) return 2;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    return errno == EWOULDBLOCK ? 1 : 3;
  });
}

TEST(FolderLockTest, HeldUntilUnlockedThroughAPrivateFileThatSaysWhoHoldsIt) {
  TempFolder dir;
  const std::string file = dir.path() + kName;
  FolderLock lock;
  ASSERT_EQ(lock.lock(dir.systemPath(), kName, milliseconds(0)), FolderLock::Outcome::kHeld);
  EXPECT_TRUE(lock.held());
  EXPECT_EQ(lockedByAnother(file), 1);
  struct stat info;
  ASSERT_EQ(::lstat(file.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(testing::readFile(file).rfind("pid " + std::to_string(::getpid()) + " since ", 0), 0u);

  // Another run waits its time, then is told which process holds the folder.
  testing::Process other;
  ASSERT_TRUE(other.startFunction([&] {
    FolderLock second;
    if (second.lock(dir.systemPath(), kName, milliseconds(50)) != FolderLock::Outcome::kBusy) {
      return 1;
    }
    const std::string expected = "process " + std::to_string(::getppid()) + ", since ";
    return second.holderProcess() == ::getppid() && second.holder().rfind(expected, 0) == 0 ? 0
                                                                                             : 2;
  }));
  EXPECT_EQ(other.wait(), 0);
  lock.unlock();
  EXPECT_EQ(lockedByAnother(file), 0);

  // The line of a holder before, longer than this one's, is cut to it, not left behind it.
  testing::writeFile(file, "pid 1 since 2026-01-01 00:00:00 and a much longer tail\n");
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  ASSERT_EQ(lock.lock(dir.systemPath(), kName, milliseconds(0)), FolderLock::Outcome::kHeld);
  const std::string line = testing::readFile(file);
  EXPECT_EQ(line.rfind("pid " + std::to_string(::getpid()) + " since ", 0), 0u) << line;
  EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
  lock.unlock();

  // The current folder, as an empty work folder means.
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  EXPECT_EQ(lock.lock("", kName, milliseconds(0)), FolderLock::Outcome::kHeld);
  EXPECT_EQ(lockedByAnother(file), 1);
  lock.unlock();
  std::filesystem::current_path(here);
}

// Whoever may write the folder may put anything in the lock file's place; the lock is still had
// on a private file of this account's, and nothing of what stood there is written.
TEST(FolderLockTest, WhatStandsInTheLockFilesPlaceIsReplacedByAPrivateFile) {
  TempFolder dir;
  const std::string file = dir.path() + kName;
  const std::string target = dir.path() + "target";
  testing::writeFile(target, "theirs");
  const struct {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"a link", [&] { ::symlink(target.c_str(), file.c_str()); }},
      {"a FIFO", [&] { ::mkfifo(file.c_str(), 0666); }},
      {"a file open to all", [&] { testing::writeFile(file, "x"); ::chmod(file.c_str(), 0666); }},
      {"another account's file",
       [&] {
         testing::writeFile(file, "x");
         if (::geteuid() == 0) ::chown(file.c_str(), 65534, 65534);
       }},
      {"a second name of another file", [&] { ::link(target.c_str(), file.c_str()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink(file.c_str());
    c.make();
    FolderLock lock;
    ASSERT_EQ(lock.lock(dir.systemPath(), kName, milliseconds(0)), FolderLock::Outcome::kHeld);
    struct stat info;
    ASSERT_EQ(::lstat(file.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_nlink, 1u);
    EXPECT_EQ(testing::readFile(target), "theirs");
  }
  EXPECT_EQ(testing::folderEntries(dir.path()),
            (std::vector<std::string>{kName, "target"}));
}

TEST(FolderLockTest, AFolderThatCannotBeOpenedHoldsNothing) {
  TempFolder dir;
  testing::writeFile(dir.path() + "file", "x");
  FolderLock lock;
  for (const std::string& path : {dir.path() + "missing/", dir.path() + "file"}) {
    EXPECT_EQ(lock.lock(path, kName, milliseconds(0)), FolderLock::Outcome::kUnavailable)
        << path;
    EXPECT_FALSE(lock.held());
  }
}

}  // namespace
}  // namespace qor
