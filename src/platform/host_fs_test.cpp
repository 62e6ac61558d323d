#include "platform/host_fs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/background_writer.h"
#include "platform/process.h"
#include "testing/faults.h"
#include "testing/installation.h"

namespace qor {
namespace {

using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

TEST(HostPathTest, TurnsBackslashesAndMatchesNamesWithoutRegardToCase) {
  TempFolder dir;
  writeFile(dir.path() + "textos/model.TXT", "x");
  const std::string root = dir.systemPath();
  EXPECT_EQ(hostPathForLookup(root + "TEXTOS\\MODEL.txt"), dir.path() + "textos/model.TXT");
  EXPECT_EQ(hostPathForLookup(root + "textos\\model.TXT"), dir.path() + "textos/model.TXT");
  // A missing name keeps its spelling; the folders before it are still matched.
  EXPECT_EQ(hostPathForCreate(root + "Textos\\Nou.txt"), dir.path() + "textos/Nou.txt");
  EXPECT_EQ(hostPathForLookup("a\\b"), "a/b");
}

TEST(OutputFileTest, CreatingTakesTheNameOfAFileThatDiffersOnlyInCase) {
  TempFolder dir;
  writeFile(dir.path() + "QorPrint.Tmp", "old");
  OutputFile out;
  ASSERT_TRUE(out.create(dir.systemPath() + "qorprint.tmp"));
  out.write("new");
  EXPECT_TRUE(out.close());
  EXPECT_EQ(readFile(dir.path() + "QorPrint.Tmp"), "new");
  EXPECT_FALSE(testing::fileIsThere(dir.path() + "qorprint.tmp"));
}

// Whoever may write the work folder may put a link where the next run writes its spool; what
// the link points to must come out untouched, and the run's bytes land in a file of that name.
TEST(OutputFileTest, ALinkInThePlaceOfTheFileIsReplacedNotFollowed) {
  struct Case {
    const char* what;
    const char* linkName;  // the link, spelt as the folder spells it
    const char* target;    // relative to the test folder
  } cases[] = {
      {"to a file", "qorprint.tmp", "victim"},
      {"to a missing file", "qorprint.tmp", "absent"},
      {"to a folder", "qorprint.tmp", "folder"},
      {"spelt in another case", "QorPrint.TMP", "victim"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    writeFile(dir.path() + "victim", "victim's bytes");
    ::mkdir((dir.path() + "folder").c_str(), 0755);
    ASSERT_EQ(::symlink((dir.path() + c.target).c_str(), (dir.path() + c.linkName).c_str()), 0);
    OutputFile out;
    ASSERT_TRUE(out.create(dir.systemPath() + "qorprint.tmp"));
    out.write("spool");
    ASSERT_TRUE(out.close());
    struct stat st;
    ASSERT_EQ(::lstat((dir.path() + c.linkName).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(readFile(dir.path() + c.linkName), "spool");
    EXPECT_EQ(readFile(dir.path() + "victim"), "victim's bytes");
    EXPECT_FALSE(testing::fileIsThere(dir.path() + "absent"));
    EXPECT_EQ(testing::folderEntries(dir.path() + "folder"), std::vector<std::string>{});
  }
}

// A FIFO would block open() for ever (for a reader, until a writer comes, and the other way
// round), a device such as /dev/zero never ends: neither is a file to read or write. A link to
// a regular file is still read through.
// A file made beforehand by another account (empty, mode 0666, kept open to append to), a file
// of this account's that others may write, and a second name of another file all stand where
// the run's file goes: each is replaced by a fresh file of this account's alone, so nobody else
// can add letters to what is then printed and mailed, and the other file keeps its bytes.
TEST(OutputFileTest, AFileThatIsNotThisAccountsAloneIsReplacedByAFreshPrivateOne) {
  const struct {
    const char* what;
    bool stranger;  // owned by another account
    mode_t mode;
    bool secondName;
  } cases[] = {
      {"another account's, open to all", true, 0666, false},
      {"this account's, open to all", false, 0666, false},
      {"this account's, its group may write", false, 0664, false},
      {"a second name of another file", false, 0600, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.stranger && ::geteuid() != 0) continue;  // only root makes another account's file
    TempFolder dir;
    const std::string spool = dir.path() + "qorprint.tmp";
    const std::string other = dir.path() + "other";
    writeFile(c.secondName ? other : spool, "");
    if (c.secondName) {
      ASSERT_EQ(::link(other.c_str(), spool.c_str()), 0);
    }
    if (c.stranger) {
      ASSERT_EQ(::chown(spool.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chmod(spool.c_str(), c.mode), 0);
    const int theirs = ::open(spool.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(theirs, 0);
    OutputFile out;
    ASSERT_TRUE(out.create(dir.systemPath() + "qorprint.tmp"));
    out.write("spool");
    ASSERT_TRUE(out.close());
    ASSERT_EQ(::write(theirs, "forged letter", 13), 13);
    ::close(theirs);
    struct stat st;
    ASSERT_EQ(::lstat(spool.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(st.st_mode & 077, 0u);
    EXPECT_EQ(readFile(spool), "spool");
    if (c.secondName) {
      EXPECT_EQ(readFile(other), "forged letter");
    }
  }

  // A private file of this account's is emptied and written in place, as before.
  TempFolder dir;
  writeFile(dir.path() + "qorprint.tmp", "old spool");
  ::chmod((dir.path() + "qorprint.tmp").c_str(), 0644);
  struct stat before;
  ASSERT_EQ(::stat((dir.path() + "qorprint.tmp").c_str(), &before), 0);
  OutputFile out;
  ASSERT_TRUE(out.create(dir.systemPath() + "qorprint.tmp"));
  out.write("new");
  ASSERT_TRUE(out.close());
  struct stat after;
  ASSERT_EQ(::stat((dir.path() + "qorprint.tmp").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(readFile(dir.path() + "qorprint.tmp"), "new");
}

TEST(HostFileTest, OnlyRegularFilesOpenAndSayingSoTakesNoWait) {
  TempFolder dir;
  ASSERT_EQ(::mkfifo((dir.path() + "fifo").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((dir.path() + "read-fifo").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("/dev/zero", (dir.path() + "zero").c_str()), 0);
  writeFile(dir.path() + "plain", "x");
  ASSERT_EQ(::symlink((dir.path() + "plain").c_str(), (dir.path() + "to-plain").c_str()), 0);
  // A reader holds one FIFO open, so that a writer's open would succeed and its writes block.
  const int reader = ::open((dir.path() + "read-fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  struct Case {
    const char* name;
    bool reads;
    bool creates;  // a link is replaced by a new file, what it points to left alone
  } cases[] = {{"fifo", false, false},
               {"read-fifo", false, false},
               {"zero", false, true},
               {"/dev/null", false, false},
               {"to-plain", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.name[0] == '/' ? c.name : dir.path() + c.name;
    EXPECT_EQ(testing::runInChild([&] {
                ::alarm(20);
                InputFile in;
                char byte;
                if (in.open(path) != c.reads || (c.reads && in.read(&byte, 1) != 1)) return 1;
                OutputFile out;
                if (out.create(path) != c.creates) return 2;
                return 0;
              }),
              0);
  }
  ::close(reader);
  struct stat st;
  ASSERT_EQ(::lstat((dir.path() + "fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// The bits, owner and group are set on the open file: swapping its name for a link meanwhile
// (as one who may write the folder can) changes nothing of what the link points to.
TEST(OutputFileTest, TakesOwnershipOnTheOpenFileNeverByName) {
  TempFolder dir;
  const std::string victim = dir.path() + "victim";
  writeFile(victim, "x");
  ::chmod(victim.c_str(), 0644);
  const std::string name = dir.path() + "12345678.tmp";
  OutputFile out;
  ASSERT_TRUE(out.createExclusive(name, 0600, nullptr));
  ASSERT_EQ(::rename(name.c_str(), (dir.path() + "moved").c_str()), 0);
  ASSERT_EQ(::symlink(victim.c_str(), name.c_str()), 0);
  HostFileOwnership wanted;
  wanted.mode = 0640;
  wanted.owner = 65534;
  wanted.group = 65534;
  EXPECT_TRUE(out.takeOwnership(wanted));
  EXPECT_TRUE(out.close());
  struct stat st;
  ASSERT_EQ(::stat(victim.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(st.st_uid, ::geteuid());
  ASSERT_EQ(::stat((dir.path() + "moved").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (::geteuid() == 0) {
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }
}

TEST(OutputFileTest, LargeAndSmallWritesKeepTheirOrder) {
  TempFolder dir;
  std::string big(200000, 'b');
  OutputFile out;
  ASSERT_TRUE(out.create(dir.path() + "f"));
  out.write("a");
  out.write(big);
  out.write('c');
  ASSERT_TRUE(out.close());
  EXPECT_EQ(readFile(dir.path() + "f"), "a" + big + "c");
}

// Writes several megabytes in every way a caller can: bytes, short pieces, pieces put together in
// place, pieces the size of either buffer and beyond, and a sync in the middle.
void writeMixedPieces(OutputFile& out) {
  std::string pattern;
  for (int i = 0; i < 5000; ++i) pattern += static_cast<char>('a' + i % 26) + std::to_string(i);
  const size_t sizes[] = {1,
                          7,
                          OutputFile::kBufferSize - 1,
                          OutputFile::kBufferSize,
                          BackgroundWriter::kBufferSize - 3,
                          BackgroundWriter::kBufferSize,
                          BackgroundWriter::kBufferSize + 5,
                          3 * BackgroundWriter::kBufferSize};
  size_t at = 0;
  for (int round = 0; round < 3; ++round) {
    for (size_t size : sizes) {
      std::string piece;
      while (piece.size() < size) piece += pattern.substr(at++ % 1000, 40);
      piece.resize(size);
      out.write(piece);
      out.write('|');
      char* room = out.reserve(40);
      std::memcpy(room, piece.data(), std::min<size_t>(40, size));
      out.commit(std::min<size_t>(40, size));
      for (int i = 0; i < 3000; ++i) out.write(pattern.substr(i % 50, i % 13));
    }
    if (round == 1) out.sync();
  }
}

TEST(OutputFileTest, WritingInTheBackgroundGivesTheSameBytes) {
  TempFolder dir;
  OutputFile plain;
  ASSERT_TRUE(plain.create(dir.path() + "plain"));
  writeMixedPieces(plain);
  ASSERT_TRUE(plain.close());
  OutputFile behind;
  ASSERT_TRUE(behind.create(dir.path() + "behind"));
  behind.write("head");  // bytes buffered before the thread starts go first
  behind.writeInBackground();
  writeMixedPieces(behind);
  ASSERT_TRUE(behind.close());
  EXPECT_EQ(readFile(dir.path() + "behind"), "head" + readFile(dir.path() + "plain"));

  // Created again, the file is written in place until asked otherwise.
  ASSERT_TRUE(behind.create(dir.path() + "behind"));
  behind.write("again");
  ASSERT_TRUE(behind.close());
  EXPECT_EQ(readFile(dir.path() + "behind"), "again");

  // The thread starts with the first full buffer: a file smaller than one needs none.
  const size_t threads = testing::folderEntries("/proc/self/task/").size();
  ASSERT_TRUE(behind.create(dir.path() + "behind"));
  behind.writeInBackground();
  behind.write(std::string(OutputFile::kBufferSize - 1, 's'));
  EXPECT_EQ(testing::folderEntries("/proc/self/task/").size(), threads);
  behind.write("ss");
  EXPECT_EQ(testing::folderEntries("/proc/self/task/").size(), threads + 1);
  ASSERT_TRUE(behind.close());
  EXPECT_EQ(readFile(dir.path() + "behind"), std::string(OutputFile::kBufferSize + 1, 's'));
}

// Two megabytes in short pieces only, so that nothing but the background thread writes them.
void writeShortPieces(OutputFile& out) {
  for (int i = 0; i < 20000; ++i) out.write(std::to_string(i) + std::string(95, 'x') + "\r\n");
}

TEST(OutputFileTest, AWriteThatFailsInTheBackgroundStopsTheFileWhereWritingInPlaceWould) {
  TempFolder dir;
  // Files may not grow beyond 1.5 MB; the writer sees EFBIG instead of the signal.
  for (auto* write : {&writeMixedPieces, &writeShortPieces}) {
    for (const bool background : {false, true}) {
      const std::string path = dir.path() + (background ? "behind" : "plain");
      EXPECT_EQ(testing::runInChild([&] {
                  ::signal(SIGXFSZ, SIG_IGN);
                  struct rlimit limit = {1500000, 1500000};
                  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
                  OutputFile out;
                  if (!out.create(path)) return 3;
                  if (background) out.writeInBackground();
                  write(out);
                  return out.close() ? 4 : 0;  // the failure is told when the file is closed
                }),
                0)
          << path;
    }
    const std::string written = readFile(dir.path() + "behind");
    EXPECT_EQ(written.size(), 1500000u);
    EXPECT_EQ(written, readFile(dir.path() + "plain"));
  }
}

TEST(RunProgramTest, StartsTheProgramDirectlyAndWaitsForIt) {
  TempFolder dir;
  const std::string program = dir.path() + "qorprint";
  writeFile(program, "#!/bin/sh\nsleep 0.2\necho \"$#:$QOR_PROBE\" > \"$(dirname \"$0\")/ran\"\n");
  ::chmod(program.c_str(), 0755);
  ::setenv("QOR_PROBE", "inherited", 1);
  runProgramAndWait(dir.systemPath() + "QORPRINT");
  EXPECT_EQ(readFile(dir.path() + "ran"), "0:inherited\n");  // no arguments, environment kept

  // Missing, not executable, or a name run into its folder: nothing happens and nothing is said.
  runProgramAndWait(dir.path() + "binQORPRINT");
  writeFile(dir.path() + "plain", "x");
  runProgramAndWait(dir.path() + "plain");
}

// Whatever this process ignores, blocks or holds open, the started program gets none of it,
// and it gets exactly the environment it is given.
TEST(RunProgramTest, TheProgramStartsFreshWithTheEnvironmentItIsGiven) {
  TempFolder dir;
  const std::string program = dir.path() + "qorprint";
  writeFile(program,
            "#!/bin/sh\n"
            "{ echo \"$QOR_PROBE\"; while read -r k v; do case $k in SigBlk:|SigIgn:) echo \"$k "
            "$v\";; esac\n"
            "  done < /proc/$$/status\n"
            "  if ( : <&7 ) 2>/dev/null; then echo 'fd 7 open'; else echo 'fd 7 closed'; fi\n"
            "} > \"${0%/*}/seen\"\n");  // no command substitution: the shell forks nothing first
  ::chmod(program.c_str(), 0755);
  EXPECT_EQ(testing::runInChild([&] {
              ignoreWriteSignals();
              sigset_t blocked;
              sigemptyset(&blocked);
              sigaddset(&blocked, SIGUSR1);
              sigprocmask(SIG_BLOCK, &blocked, nullptr);
              const int fd = ::open(program.c_str(), O_RDONLY);  // no close-on-exec
              if (fd < 0 || ::dup2(fd, 7) != 7) return 2;
              ::setenv("QOR_PROBE", "inherited", 1);
              std::vector<std::string> environment = environmentWith("QOR_PROBE", "given");
              runProgramAndWait(program, environment);
              // Only the child was given the value.
              return std::string(::getenv("QOR_PROBE")) == "inherited" ? 0 : 3;
            }),
            0);
  EXPECT_EQ(readFile(dir.path() + "seen"),
            "given\nSigBlk: 0000000000000000\nSigIgn: 0000000000000000\nfd 7 closed\n");
}

TEST(RunProgramTest, TheEnvironmentGivenReplacesAnEntryOfThatNameOnly) {
  ::setenv("QOR_OUTCOME_PROBE", "old", 1);
  ::setenv("QOR_OUTCOME_PROBEX", "kept", 1);
  const std::vector<std::string> env = environmentWith("QOR_OUTCOME_PROBE", "new");
  EXPECT_EQ(std::count(env.begin(), env.end(), "QOR_OUTCOME_PROBE=new"), 1);
  EXPECT_EQ(std::count(env.begin(), env.end(), "QOR_OUTCOME_PROBE=old"), 0);
  EXPECT_EQ(std::count(env.begin(), env.end(), "QOR_OUTCOME_PROBEX=kept"), 1);
  EXPECT_STREQ(::getenv("QOR_OUTCOME_PROBE"), "old");
  ::unsetenv("QOR_OUTCOME_PROBE");
  ::unsetenv("QOR_OUTCOME_PROBEX");
}

}  // namespace
}  // namespace qor
