#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "settings/profile_file.h"
#include "testing/faults.h"
#include "testing/installation.h"

namespace qor {
namespace {

using testing::folderEntries;
using testing::readFile;
using testing::runInChild;
using testing::TempFolder;
using testing::writeFile;
using Names = std::vector<std::string>;

// A profile of some 20 kB, so that a write can be cut off in its middle.
std::string bigProfile() {
  std::string p = "[Opcions]\r\nCorreu=S ; mail\r\n[Altres]\r\n";
  for (int i = 0; i < 1000; ++i) p += "Clau" + std::to_string(i) + "=valor\r\n";
  return p;
}

// Each fault stops the writer at a different step: the temporary file cannot be created, its
// writing fails part-way, or the final rename fails. The old profile must come out byte for
// byte, with no temporary file beside it; the same write without the fault then succeeds, so
// the fault, not the set-up, is what stopped it.
TEST(WriteProfileValueFaultTest, TemporaryFileCannotBeCreatedInAReadOnlyFolder) {
  TempFolder dir;
  const std::string folder = dir.path() + "work/";
  const std::string file = folder + "QORPRINT.INI";
  const std::string old = bigProfile();
  writeFile(file, old);
  testing::openFoldersToOthers(dir.path());
  ::chmod(file.c_str(), 0644);
  ::chmod(folder.c_str(), 0555);
  EXPECT_EQ(runInChild([&] {
              if (!testing::dropRootInChild()) return 2;
              writeProfileValue(file, "Opcions", "Correu", "N");
              return 0;
            }),
            0);
  EXPECT_EQ(readFile(file), old);
  EXPECT_EQ(folderEntries(folder), Names{"QORPRINT.INI"});

  ::chmod(folder.c_str(), 0755);
  writeProfileValue(file, "Opcions", "Correu", "N");
  EXPECT_NE(readFile(file), old);
}

TEST(WriteProfileValueFaultTest, WritingTheTemporaryFileFailsPartWay) {
  TempFolder dir;
  const std::string file = dir.path() + "QORPRINT.INI";
  const std::string old = bigProfile();
  writeFile(file, old);
  EXPECT_EQ(runInChild([&] {
              // Files may not grow beyond 4 kB; the writer sees EFBIG instead of the signal.
              ::signal(SIGXFSZ, SIG_IGN);
              struct rlimit limit = {4096, 4096};
              if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
              writeProfileValue(file, "Opcions", "Correu", "N");
              return 0;
            }),
            0);
  EXPECT_EQ(readFile(file), old);
  EXPECT_EQ(folderEntries(dir.path()), Names{"QORPRINT.INI"});

  writeProfileValue(file, "Opcions", "Correu", "N");
  EXPECT_EQ(readProfileValue(file, "Opcions", "Correu"), "N");
}

TEST(WriteProfileValueFaultTest, TheRenameOverTheOldFileFails) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to own the profile as another user";
  // In a sticky folder that anyone may write, only a file's owner may replace it: an
  // unprivileged writer can create its temporary file there but cannot rename it over root's.
  TempFolder dir;
  const std::string folder = dir.path() + "shared/";
  const std::string file = folder + "QORPRINT.INI";
  const std::string old = bigProfile();
  writeFile(file, old);
  testing::openFoldersToOthers(dir.path());
  ::chmod(folder.c_str(), 01777);
  ::chmod(file.c_str(), 0666);
  EXPECT_EQ(runInChild([&] {
              if (!testing::dropRootInChild()) return 2;
              writeProfileValue(file, "Opcions", "Correu", "N");
              return 0;
            }),
            0);
  EXPECT_EQ(readFile(file), old);
  EXPECT_EQ(folderEntries(folder), Names{"QORPRINT.INI"});

  writeProfileValue(file, "Opcions", "Correu", "N");
  EXPECT_EQ(readProfileValue(file, "Opcions", "Correu"), "N");
}

// Profiles as people and other programs leave them: cut off in a line, holding a line of
// hundreds of megabytes, unreadable, or a folder. Reading never fails, and a write never
// replaces a profile it could not read.
TEST(ProfileBadInputTest, TruncatedEnormousUnreadableOrAFolder) {
  TempFolder dir;
  const std::string file = dir.path() + "QorMerge.ini";
  struct Case {
    const char* contents;
    const char* maxCop;
  } truncated[] = {
      {"[MailMerge]\r\nMaxCop=3", "3"},
      {"[MailMerge]\r\nMaxCop=3\r", "3"},
      {"[MailMerge]\r\nMaxC", ""},
      {"[MailMer", ""},
  };
  for (const Case& c : truncated) {
    writeFile(file, c.contents);
    EXPECT_EQ(readProfileValue(file, "MailMerge", "MaxCop"), c.maxCop) << c.contents;
    writeProfileValue(file, "MailMerge", "PriEti", "1");
    EXPECT_EQ(readProfileValue(file, "MailMerge", "PriEti"), "1") << c.contents;
    EXPECT_EQ(readProfileValue(file, "MailMerge", "MaxCop"), c.maxCop) << c.contents;
  }

  // A line of 300 MB of zero bytes between the header and the key.
  const int64_t kHuge = 300 * 1000 * 1000;
  testing::writeFileWithHole(file, "[MailMerge]\r\n", kHuge, "\r\nMaxCop=7\r\n");
  EXPECT_EQ(readProfileValue(file, "MailMerge", "MaxCop"), "7");
  writeProfileValue(file, "MailMerge", "PriEti", "1");
  EXPECT_EQ(readProfileValue(file, "MailMerge", "PriEti"), "1");
  EXPECT_EQ(readProfileValue(file, "MailMerge", "MaxCop"), "7");
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 13 + kHuge + 12 + 10);
  ::unlink(file.c_str());

  writeFile(file, "[MailMerge]\r\nMaxCop=3\r\n");
  testing::openFoldersToOthers(dir.path());
  ::chmod(dir.path().c_str(), 0777);
  ::chmod(file.c_str(), 0);
  EXPECT_EQ(runInChild([&] {
              if (!testing::dropRootInChild()) return 2;
              if (!readProfileValue(file, "MailMerge", "MaxCop").empty()) return 3;
              writeProfileValue(file, "MailMerge", "PriEti", "1");
              return 0;
            }),
            0);
  ::chmod(file.c_str(), 0644);
  EXPECT_EQ(readFile(file), "[MailMerge]\r\nMaxCop=3\r\n");
  EXPECT_EQ(folderEntries(dir.path()), Names{"QorMerge.ini"});

  ::unlink(file.c_str());
  ::mkdir(file.c_str(), 0755);
  EXPECT_EQ(readProfileValue(file, "MailMerge", "MaxCop"), "");
  writeProfileValue(file, "MailMerge", "PriEti", "1");
  EXPECT_EQ(folderEntries(file), Names{});
  EXPECT_EQ(folderEntries(dir.path()), Names{"QorMerge.ini"});
}

}  // namespace
}  // namespace qor
