#include "platform/replacing_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testing/faults.h"
#include "testing/installation.h"

namespace qor {
namespace {

using testing::folderEntries;
using testing::readFile;
using testing::TempFolder;
using testing::writeFile;
using Names = std::vector<std::string>;

// The target may be a link that someone else put there; it is replaced by the new file, and
// what it points to keeps its bytes.
TEST(ReplacingFileTest, ALinkInTheTargetsPlaceIsReplacedNotFollowed) {
  TempFolder dir, elsewhere;
  writeFile(elsewhere.path() + "victim", "victim's bytes");
  for (const char* pointsTo : {"victim", "missing"}) {
    SCOPED_TRACE(pointsTo);
    const std::string target = dir.path() + "preview.pdf";
    ::unlink(target.c_str());
    ASSERT_EQ(::symlink((elsewhere.path() + pointsTo).c_str(), target.c_str()), 0);
    ReplacingFile file;
    ASSERT_TRUE(file.open(dir.systemPath() + "preview.pdf")) << file.error();
    file.write("new bytes");
    ASSERT_TRUE(file.commit()) << file.error();
    struct stat st;
    ASSERT_EQ(::lstat(target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(readFile(target), "new bytes");
    EXPECT_EQ(readFile(elsewhere.path() + "victim"), "victim's bytes");
    EXPECT_EQ(folderEntries(elsewhere.path()), Names{"victim"});
    EXPECT_EQ(folderEntries(dir.path()), Names{"preview.pdf"});
  }
}

// A write that fails part-way (here beyond a file-size limit, as on a full disk) leaves the
// target as it was and no temporary file beside it; so does a file dropped without commit().
TEST(ReplacingFileTest, AFailedOrUnfinishedWriteLeavesTheTargetUntouched) {
  TempFolder dir;
  const std::string target = dir.path() + "out.txt";
  writeFile(target, "old");
  EXPECT_EQ(testing::runInChild([&] {
              ::signal(SIGXFSZ, SIG_IGN);
              struct rlimit limit = {100000, 100000};
              if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
              ReplacingFile file;
              if (!file.open(target)) return 3;
              file.write(std::string(300000, 'x'));
              if (file.commit()) return 4;
              return file.error().empty() ? 5 : 0;
            }),
            0);
  EXPECT_EQ(readFile(target), "old");
  EXPECT_EQ(folderEntries(dir.path()), Names{"out.txt"});
  {
    ReplacingFile file;
    ASSERT_TRUE(file.open(target));
    file.write("never committed");
  }
  EXPECT_EQ(readFile(target), "old");
  EXPECT_EQ(folderEntries(dir.path()), Names{"out.txt"});

  // Told to keep an existing target, it keeps it.
  ReplacingFile file;
  ASSERT_TRUE(file.open(target));
  file.write("new");
  EXPECT_FALSE(file.commit(false));
  EXPECT_EQ(readFile(target), "old");
  EXPECT_EQ(folderEntries(dir.path()), Names{"out.txt"});
}

// The bits are the ones given, whatever the umask; a file kept in its owner's hands keeps the
// bits it had, and only a new one takes those given.
TEST(ReplacingFileTest, TheFileGetsTheModeGivenNotWhatTheUmaskLeaves) {
  struct Case {
    mode_t umask;
    unsigned given;
    bool keepOwnership;
    int oldMode;  // -1: no old file
    unsigned expected;
  } cases[] = {
      {022, 0664, false, -1, 0664},   {077, 0644, false, -1, 0644},
      {0, 0600, false, 0666, 0600},   {077, 0644, true, -1, 0644},
      {0, 0644, true, 0640, 0640},    {077, 0644, true, 0664, 0664},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "umask " << std::oct << c.umask << " given " << c.given
                                    << " old " << c.oldMode);
    TempFolder dir;
    const std::string target = dir.path() + "out.txt";
    if (c.oldMode >= 0) {
      writeFile(target, "old");
      ::chmod(target.c_str(), static_cast<mode_t>(c.oldMode));
    }
    const mode_t before = ::umask(c.umask);
    ReplacingFile file;
    const bool opened =
        file.open(target, ReplacingFile::Options{.mode = c.given, .keepOwnership = c.keepOwnership});
    ::umask(before);
    ASSERT_TRUE(opened) << file.error();
    file.write("new");
    ASSERT_TRUE(file.commit()) << file.error();
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.expected);
    EXPECT_EQ(readFile(target), "new");
  }
}

// Made without a name and then linked, or made by name where unnamed files are refused, the
// temporary file holds the bytes under one hidden name until commit(), linking it takes no
// privilege, a new file never goes over an old one unless told to, and the bits are those
// given, whatever the umask.
TEST(ReplacingFileTest, EitherWayTheTemporaryFileKeepsOrReplacesAsTold) {
  struct Case {
    bool unnamed;
    bool replace;  // commit(replace)
    bool oldFile;
  } cases[] = {
      {true, false, false},  {true, true, false}, {true, true, true},   {true, false, true},
      {false, false, false}, {false, true, true}, {false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "unnamed " << c.unnamed << " replace " << c.replace
                                      << " old file " << c.oldFile);
    TempFolder dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);  // for the unprivileged writer below
    const std::string target = dir.path() + "MISSATGE.eml";
    if (c.oldFile) writeFile(target, "old");
    const bool published = c.replace || !c.oldFile;
    EXPECT_EQ(testing::runInChild([&] {
                testing::dropRootInChild();
                ::umask(077);
                ReplacingFile file;
                if (!file.openHost(target, ReplacingFile::Options{.mode = 0644,
                                                                  .unnamedTemporary = c.unnamed})) {
                  return 2;
                }
                file.write("new bytes");
                const Names shown = folderEntries(dir.path());
                if (shown.size() != (c.oldFile ? 2u : 1u)) return 3;
                if (shown[0].rfind(".MISSATGE.eml.", 0) != 0) return 3;
                return file.commit(c.replace) == published ? 0 : 4;
              }),
              0);
    EXPECT_EQ(readFile(target), published ? "new bytes" : "old");
    EXPECT_EQ(folderEntries(dir.path()), Names{"MISSATGE.eml"});
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    if (published) {
      EXPECT_EQ(st.st_mode & 07777, 0644u);
    }
  }
}

// A writer killed at any point leaves the target whole: the old bytes until the rename, the new
// ones after it, never a part of either. Only its hidden temporary file may stay behind.
TEST(ReplacingFileTest, AWriterKilledHalfwayLeavesTheOldFileWhole) {
  const std::string old(200000, 'o');
  const std::string fresh(300000, 'n');
  struct Case {
    const char* what;
    size_t killAfter;  // bytes written when the writer is killed
    bool commit;       // killed right after commit() instead
  } cases[] = {
      {"before any byte", 0, false},
      {"in the middle of the bytes", fresh.size() / 2, false},
      {"after the last byte, before commit()", fresh.size(), false},
      {"after commit()", fresh.size(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    const std::string target = dir.path() + "ARXIU.PDF";
    writeFile(target, old);
    EXPECT_EQ(testing::runInChild([&] {
                ReplacingFile file;
                if (!file.open(target)) return 2;
                for (size_t at = 0; at < c.killAfter; at += 1000) {
                  file.write(std::string_view(fresh).substr(at, 1000));
                }
                if (c.commit && !file.commit()) return 3;
                ::kill(::getpid(), SIGKILL);
                return 4;
              }),
              128 + SIGKILL);
    EXPECT_EQ(readFile(target), c.commit ? fresh : old);
    for (const std::string& name : folderEntries(dir.path())) {
      EXPECT_TRUE(name == "ARXIU.PDF" || name.rfind(".ARXIU.PDF.", 0) == 0) << name;
    }
  }
}

// A system path takes the name of an entry that differs only in case; a host path is the file
// it names, exactly, and the differently-cased entry keeps its bytes.
TEST(ReplacingFileTest, AHostPathWritesExactlyTheNamedFile) {
  TempFolder dir;
  writeFile(dir.path() + "MISSATGE.eml", "old");
  {
    ReplacingFile file;
    ASSERT_TRUE(file.open(dir.systemPath() + "missatge.eml")) << file.error();
    EXPECT_EQ(file.hostPath(), dir.path() + "MISSATGE.eml");
    file.write("through the lookup");
    ASSERT_TRUE(file.commit()) << file.error();
  }
  EXPECT_EQ(folderEntries(dir.path()), Names{"MISSATGE.eml"});
  {
    ReplacingFile file;
    ASSERT_TRUE(file.openHost(dir.path() + "missatge.eml")) << file.error();
    EXPECT_EQ(file.hostPath(), dir.path() + "missatge.eml");
    file.write("exactly here");
    ASSERT_TRUE(file.commit(false)) << file.error();
  }
  EXPECT_EQ(folderEntries(dir.path()), (Names{"MISSATGE.eml", "missatge.eml"}));
  EXPECT_EQ(readFile(dir.path() + "MISSATGE.eml"), "through the lookup");
  EXPECT_EQ(readFile(dir.path() + "missatge.eml"), "exactly here");

  // An existing target of that exact name is kept when asked to.
  ReplacingFile again;
  ASSERT_TRUE(again.openHost(dir.path() + "missatge.eml"));
  again.write("twice");
  EXPECT_FALSE(again.commit(false));
  EXPECT_EQ(readFile(dir.path() + "missatge.eml"), "exactly here");
  EXPECT_EQ(folderEntries(dir.path()), (Names{"MISSATGE.eml", "missatge.eml"}));
}

}  // namespace
}  // namespace qor
