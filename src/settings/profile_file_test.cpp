#include "settings/profile_file.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/inotify.h>
#endif

#include <string>
#include <thread>

#include "testing/faults.h"
#include "testing/installation.h"

namespace qor {
namespace {

using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

TEST(ReadProfileValueTest, FindsKeysByTheFormatRules) {
  TempFolder dir;
  const std::string file = dir.path() + "p.ini";
  writeFile(file,
            "Lost=before any section\r\n"
            "[A]\r\n"
            "X=1\r\n"
            "[B]\r\n"
            "Z=2\r\n"
            "[A]\r\n"
            "Y=3\r\n"
            "  [ mailmerge ] ; comment\r\n"
            "\r\n"
            "; a comment line\r\n"
            "opcio = C ; run\r\n"
            "Quoted=\"C\"\r\n"
            "Lone=\"\r\n"
            "Open=\"abc \r\n"
            "Cut=\"a;b\"\r\n"
            "Eq= a=b \r\n"
            "Tab=\tx\r\n"
            "Opcio=second\r\n"
            "Empty=\r\n");
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"A", "X", "1"},
      {"A", "Y", ""},
      {"B", "Z", "2"},
      {"", "Lost", ""},
      {"MailMerge", "OPCIO", " C "},
      {"MAILMERGE", "Quoted", "C"},
      {"MailMerge", "Lone", "\""},
      {"MailMerge", "Open", "\"abc "},
      {"MailMerge", "Cut", "\"a"},
      {"MailMerge", "Eq", " a=b "},
      {"MailMerge", "Tab", "\tx"},
      {"MailMerge", "Empty", ""},
      {"MailMerge", "Missing", ""},
      {"Nowhere", "X", ""},
  };
  const ProfileFile held(file);
  for (const Case& c : cases) {
    EXPECT_EQ(readProfileValue(file, c.section, c.key), c.value) << c.section << "/" << c.key;
    EXPECT_EQ(locateProfileValue(file, c.section, c.key).value, c.value)
        << c.section << "/" << c.key;
    EXPECT_EQ(held.value(c.section, c.key), c.value) << c.section << "/" << c.key;
    const ProfileValuePlace fromFile = locateProfileValue(file, c.section, c.key);
    const ProfileValuePlace fromHeld = held.locate(c.section, c.key);
    EXPECT_EQ(fromHeld.sectionLine, fromFile.sectionLine) << c.section << "/" << c.key;
    EXPECT_EQ(fromHeld.keyLine, fromFile.keyLine) << c.section << "/" << c.key;
    EXPECT_TRUE(fromHeld.fileRead);
  }
  EXPECT_FALSE(ProfileFile(dir.path() + "missing.ini").locate("A", "X").fileRead);
  EXPECT_EQ(readProfileValue(dir.path() + "missing.ini", "A", "X"), "");

  // The lines a value is found on: the first section of the name only, and its first key.
  const ProfileValuePlace opcio = locateProfileValue(file, "MailMerge", "Opcio");
  EXPECT_EQ(opcio.sectionLine, 8);
  EXPECT_EQ(opcio.keyLine, 11);
  const ProfileValuePlace y = locateProfileValue(file, "A", "Y");
  EXPECT_EQ(y.sectionLine, 2);
  EXPECT_EQ(y.keyLine, 0);
  EXPECT_TRUE(y.fileRead);
  EXPECT_FALSE(locateProfileValue(dir.path() + "missing.ini", "A", "X").fileRead);
}

// Read once: a held profile answers from the file as it was, whatever comes after; one too
// large to hold answers from the file each time, by the same rules.
TEST(ProfileFileTest, AnswersFromTheFileAsItWasReadOrAsItIsWhenTooLargeToHold) {
  TempFolder dir;
  const std::string file = dir.path() + "p.ini";
  writeFile(file, "[MailMerge]\r\nOpcio=C\r\n\x1a[MailMerge]\r\nMaxCop=9\r\n");
  const ProfileFile held(file);
  writeFile(file, "[MailMerge]\r\nOpcio=E\r\n");
  EXPECT_EQ(held.value("MailMerge", "Opcio"), "C");
  EXPECT_EQ(held.value("MailMerge", "MaxCop"), "");  // the data ends at the byte 26

  const std::string padding = "; " + std::string(ProfileFile::kMaxHeldBytes, 'x') + "\r\n";
  writeFile(file, padding + "[Opcions]\r\nCorreu=S\r\n");
  const ProfileFile large(file);
  EXPECT_EQ(large.value("Opcions", "Correu"), "S");
  EXPECT_EQ(large.locate("Opcions", "Correu").keyLine, 3);
  writeFile(file, padding + "[Opcions]\r\nCorreu=N\r\n");
  EXPECT_EQ(large.value("Opcions", "Correu"), "N");
}

struct WriteCase {
  const char* name;
  const char* before;  // nullptr: no file
  const char* section;
  const char* key;
  const char* value;
  const char* after;
};

class WriteProfileValueTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteProfileValueTest, RewritesTheFileByTheCopyRules) {
  const WriteCase& c = GetParam();
  TempFolder dir;
  const std::string file = dir.path() + "QORPRINT.INI";
  if (c.before != nullptr) writeFile(file, c.before);
  writeProfileValue(file, c.section, c.key, c.value);
  EXPECT_EQ(readFile(file), c.after);
  // Nothing but the profile is left in the folder.
  DIR* d = ::opendir(dir.path().c_str());
  int entries = 0;
  while (struct dirent* e = ::readdir(d)) entries += e->d_name[0] != '.';
  ::closedir(d);
  EXPECT_EQ(entries, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteProfileValueTest,
    ::testing::Values(
        WriteCase{"MissingFile", nullptr, "Opcions", "Correu", "S", "[Opcions]\r\nCorreu=S\r\n"},
        WriteCase{"EmptyFile", "", "Opcions", "Correu", "N", "[Opcions]\r\nCorreu=N\r\n"},
        WriteCase{"KeyRewrittenInPlace", "[opcions]\r\n  correu  = S ; old\r\nAltre=1\r\n",
                  "Opcions", "Correu", "N", "[opcions]\r\n  correu  =N\r\nAltre=1\r\n"},
        WriteCase{"KeyAddedBeforeEmptyLines", "[Opcions]\r\nA=1\r\n\r\n\r\n[Altres]\r\nB=2\r\n",
                  "Opcions", "Correu", "S",
                  "[Opcions]\r\nA=1\r\nCorreu=S\r\n\r\n\r\n[Altres]\r\nB=2\r\n"},
        WriteCase{"KeyAddedAfterHeaderOfEmptySection", "[Opcions]\r\n[Altres]\r\n", "Opcions",
                  "Correu", "S", "[Opcions]\r\nCorreu=S\r\n[Altres]\r\n"},
        WriteCase{"SectionAppendedBeforeTrailingComments",
                  "[Altres]\r\nB=2\r\n\r\n; end\r\n; of file\r\n", "Opcions", "Correu", "S",
                  "[Altres]\r\nB=2\r\n[Opcions]\r\nCorreu=S\r\n\r\n; end\r\n; of file\r\n"},
        WriteCase{"LastLineGetsItsLineEnd", "[Opcions]\r\nCorreu=S", "Opcions", "Correu", "N",
                  "[Opcions]\r\nCorreu=N\r\n"},
        WriteCase{"KeyAtEndOfLastSection", "[Opcions]\r\nA=1\r\n\r\n", "Opcions", "Correu", "N",
                  "[Opcions]\r\nA=1\r\nCorreu=N\r\n\r\n"},
        WriteCase{"EverySectionOfTheNameIsRewritten",
                  "[Opcions]\r\nCorreu=S\r\n[X]\r\n[Opcions]\r\nCorreu=S\r\n", "Opcions", "Correu",
                  "N", "[Opcions]\r\nCorreu=N\r\n[X]\r\n[Opcions]\r\nCorreu=N\r\n"},
        WriteCase{"OtherLinesAndLoneLfKept", "junk\r\n[Opcions]\r\nno key here\r\na\nb=1\r\n",
                  "Opcions", "Correu", "S",
                  "junk\r\n[Opcions]\r\nno key here\r\na\nb=1\r\nCorreu=S\r\n"}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

TEST(WriteProfileValueFaultTest, KeepsTheOldFileWhenTheNewOneCannotBeMade) {
  TempFolder dir;
  // A profile in a folder that does not exist: nothing can be created, nothing appears.
  EXPECT_FALSE(writeProfileValue(dir.path() + "nofolder/QORPRINT.INI", "Opcions", "Correu", "S"));
  EXPECT_FALSE(testing::fileIsThere(dir.path() + "nofolder"));

  // A profile that is there but cannot be read is never replaced by a file without its lines.
  const std::string file = dir.path() + "sub/QORPRINT.INI";
  writeFile(file, "[Opcions]\r\nCorreu=S\r\nKeep=me\r\n");
  ::mkdir((dir.path() + "sub/locked").c_str(), 0700);
  EXPECT_FALSE(writeProfileValue(dir.path() + "sub/locked", "Opcions", "Correu", "N"));  // a folder
  struct stat st;
  ASSERT_EQ(::stat((dir.path() + "sub/locked").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// A profile that the suite's account owns, rewritten by a run of the administrator, stays the
// suite's: bits, owner and group.
TEST(WriteProfileValueTest, KeepsPermissionBitsOwnerAndGroupAndFindsTheFileInAnyCase) {
  TempFolder dir;
  const std::string file = dir.path() + "qorprint.ini";
  writeFile(file, "[Opcions]\r\nCorreu=S\r\n");
  ::chmod(file.c_str(), 0640);
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  const uid_t owner = ::geteuid() == 0 ? 65534 : st.st_uid;
  const gid_t group = ::geteuid() == 0 ? 65534 : st.st_gid;
  ASSERT_EQ(::chown(file.c_str(), owner, group), 0);
  EXPECT_TRUE(writeProfileValue(dir.systemPath() + "QORPRINT.INI", "Opcions", "Correu", "N"));
  EXPECT_EQ(readFile(file), "[Opcions]\r\nCorreu=N\r\n");
  EXPECT_FALSE(testing::fileIsThere(dir.path() + "QORPRINT.INI"));
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(st.st_uid, owner);
  EXPECT_EQ(st.st_gid, group);
}

#ifdef __linux__
// One who may write the work folder swaps the writer's temporary file, the moment it appears,
// for a link to a file of the running account. Setting the bits by name would then change that
// file's; set on the open file, they never do, however often the swap comes in time.
TEST(WriteProfileValueTest, ATemporaryNameSwappedForALinkChangesNothingItPointsTo) {
  TempFolder work, elsewhere;
  const std::string victim = elsewhere.path() + "private";
  writeFile(victim, "secret");
  ::chmod(victim.c_str(), 0644);
  const std::string file = work.path() + "QORPRINT.INI";
  // A long profile keeps the temporary file's writing, and so the chance to swap it, long.
  std::string profile = "[Opcions]\r\nCorreu=S\r\n[Altres]\r\n";
  while (profile.size() < 1000000) profile += "Clau" + std::to_string(profile.size()) + "=x\r\n";

  const int watch = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, work.path().c_str(), IN_CREATE), 0);
  std::thread swapper([&] {
    alignas(struct inotify_event) char events[4096];
    for (;;) {
      const ssize_t got = ::read(watch, events, sizeof events);
      if (got <= 0) return;
      for (ssize_t at = 0; at < got;) {
        const auto* e = reinterpret_cast<const struct inotify_event*>(events + at);
        at += static_cast<ssize_t>(sizeof(struct inotify_event) + e->len);
        const std::string name = e->len > 0 ? e->name : "";
        if (name == "stop") return;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) {
          const std::string path = work.path() + name;
          ::unlink(path.c_str());
          if (::symlink(victim.c_str(), path.c_str()) != 0) continue;
        }
      }
    }
  });
  for (int i = 0; i < 40; ++i) {
    // A swap that came in time has renamed the link into the profile's place.
    ::unlink(file.c_str());
    writeFile(file, profile);
    ::chmod(file.c_str(), 0600);
    writeProfileValue(file, "Opcions", "Correu", i % 2 == 0 ? "N" : "S");
    struct stat st;
    ASSERT_EQ(::stat(victim.c_str(), &st), 0);
    ASSERT_EQ(st.st_mode & 0777, 0644u) << "after write " << i;
  }
  writeFile(work.path() + "stop", "");
  swapper.join();
  ::close(watch);
  EXPECT_EQ(readFile(victim), "secret");
}
#endif

// A FIFO would block the profile's open for ever and /dev/zero would fill memory without end:
// neither is a profile. Neither is read, and neither is replaced by a writer.
TEST(ProfileFileTest, AFifoOrADeviceIsAProfileThatCannotBeOpened) {
  TempFolder dir;
  ASSERT_EQ(::mkfifo((dir.path() + "fifo.ini").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("/dev/zero", (dir.path() + "zero.ini").c_str()), 0);
  for (const char* name : {"fifo.ini", "zero.ini"}) {
    const std::string file = dir.path() + name;
    EXPECT_EQ(testing::runInChild([&] {
                ::alarm(20);
                if (readProfileValue(file, "Opcions", "Correu") != "") return 1;
                return writeProfileValue(file, "Opcions", "Correu", "N") ? 2 : 0;
              }),
              0)
        << name;
    struct stat st;
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode)) << name;
  }
  EXPECT_EQ(testing::folderEntries(dir.path()), (std::vector<std::string>{"fifo.ini", "zero.ini"}));
}

TEST(WriteProfileValueTest, AWriteThatChangesNoByteLeavesTheFileAlone) {
  struct Case {
    const char* before;
    bool rewritten;
  } cases[] = {
      {"[MailMerge]\r\nOpcio=E\r\nPriEti=1\r\n\r\n; end\r\n", false},
      {"[MailMerge]\r\nPriEti=1 ; comment\r\n", true},
      {"[MailMerge]\r\nPriEti=1", true},          // the last line gets its CR LF
      {"[MailMerge]\r\nPriEti=1\r\n\x1a", true},  // what follows byte 26 is dropped
      {"[MailMerge]\rPriEti=1\r\n", true},        // a lone CR becomes CR LF
      {"[MailMerge]\r\nPriEti=4\r\n", true},
  };
  for (const Case& c : cases) {
    TempFolder dir;
    const std::string file = dir.path() + "QorMerge.ini";
    writeFile(file, c.before);
    struct stat before, after;
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    writeProfileValue(file, "MailMerge", "PriEti", "1");
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino != before.st_ino, c.rewritten) << c.before;
    if (!c.rewritten) {
      EXPECT_EQ(readFile(file), c.before);
    }
  }
}

}  // namespace
}  // namespace qor
