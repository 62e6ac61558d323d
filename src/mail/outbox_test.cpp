#include "mail/outbox.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>

#include "testing/faults.h"
#include "testing/installation.h"
#include "testing/process.h"

namespace qor {
namespace {

using testing::folderEntries;
using testing::readFile;
using testing::runInChild;
using testing::TempFolder;
using testing::writeFile;

MailSettings settings() {
  MailSettings s;
  s.from = "factures@pujol.cat";
  s.bodyUtf8 = "Bon dia.";
  return s;
}

MailDocument document(const std::string& address, size_t pdfBytes = 100) {
  MailDocument d;
  d.addressCp850 = address;
  d.descriptionCp850 = "Factura";
  d.pdf = std::string(pdfBytes, 'x');
  return d;
}

TEST(Outbox, AddsWholeMessagesInOrderIntoPendingFolder) {
  TempFolder work;
  Outbox outbox;
  std::string error;
  ASSERT_TRUE(outbox.open(work.systemPath(), &error)) << error;
  for (const char* folder :
       {"pendents", "enviant", "per-confirmar", "enviats", "rebutjats", "proves"}) {
    struct stat info;
    EXPECT_EQ(::stat((work.path() + "correu/" + folder).c_str(), &info), 0) << folder;
  }
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(outbox.add(document("c" + std::to_string(i) + "@exemple.cat"), settings(), &error))
        << error;
  }
  const std::vector<std::string> pending = outbox.pending();
  ASSERT_EQ(pending.size(), 12u);
  EXPECT_EQ(pending, outbox.added());
  EXPECT_EQ(folderEntries(work.path() + "correu/pendents"), pending);  // no temporary left
  // A message holds a letter and its address: this account's alone to read.
  struct stat message;
  ASSERT_EQ(::stat((work.path() + "correu/pendents/" + pending[0]).c_str(), &message), 0);
  EXPECT_EQ(message.st_mode & 0777, 0600u);
  for (int i = 0; i < 12; ++i) {
    const std::string m = readFile(outbox.path(MailState::kPending, pending[i]));
    EXPECT_EQ(headerValue(m, "To"), "c" + std::to_string(i) + "@exemple.cat");
    EXPECT_NE(m.find("--\r\n"), std::string::npos);
  }

  // A second object on the same folder sees the same messages and never reuses a name.
  Outbox again;
  ASSERT_TRUE(again.open(work.systemPath(), &error));
  ASSERT_TRUE(again.add(document("d@exemple.cat"), settings(), &error));
  EXPECT_EQ(again.pending().size(), 13u);
  EXPECT_TRUE(outbox.move(pending[0], MailState::kPending, MailState::kSent));
  EXPECT_FALSE(again.move(pending[0], MailState::kPending, MailState::kSending));
  EXPECT_EQ(outbox.list(MailState::kSent), std::vector<std::string>{pending[0]});
  // The count sees what the list sees: no temporary dot file, nothing but .eml.
  writeFile(work.path() + "correu/pendents/.tmp-x.eml", "x");
  writeFile(work.path() + "correu/pendents/nota.txt", "x");
  EXPECT_EQ(again.count(MailState::kPending), again.pending().size());
  EXPECT_EQ(again.count(MailState::kPending), 12u);
  EXPECT_EQ(again.count(MailState::kSent), 1u);
  EXPECT_EQ(again.count(MailState::kRefused), 0u);
  // Taken a batch at a time, the folder gives the same names in the same order.
  const std::vector<std::string> all = again.pending();
  EXPECT_EQ(again.listBetween(MailState::kPending, "", "", 5),
            std::vector<std::string>(all.begin(), all.begin() + 5));
  EXPECT_EQ(again.listBetween(MailState::kPending, all[4], all[9], 100),
            std::vector<std::string>(all.begin() + 5, all.begin() + 10));
  EXPECT_EQ(again.lastName(MailState::kPending), all.back());
  EXPECT_TRUE(again.listBetween(MailState::kPending, all.back(), "", 5).empty());
  EXPECT_EQ(again.lastName(MailState::kRefused), "");
}

TEST(Outbox, ThreadsAddAtOnceWithoutLosingOrSharingAName) {
  TempFolder work;
  Outbox outbox;
  std::string error;
  ASSERT_TRUE(outbox.open(work.systemPath(), &error));
  std::vector<std::thread> threads;
  std::atomic<int> failures = 0;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        std::string why;
        const std::string to = "t" + std::to_string(t) + "n" + std::to_string(i) + "@exemple.cat";
        if (!outbox.add(document(to), settings(), &why)) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  const std::vector<std::string> pending = outbox.pending();
  EXPECT_EQ(pending.size(), 40u);
  EXPECT_EQ(pending, outbox.added());
  std::set<std::string> recipients;
  for (const std::string& name : pending) {
    recipients.insert(headerValue(readFile(outbox.path(MailState::kPending, name)), "To"));
  }
  EXPECT_EQ(recipients.size(), 40u);
}

TEST(Outbox, ImplausibleAddressIsNotWritten) {
  TempFolder work;
  Outbox outbox;
  std::string error;
  ASSERT_TRUE(outbox.open(work.systemPath(), &error));
  EXPECT_FALSE(outbox.add(document("no es una adreca"), settings(), &error));
  EXPECT_NE(error.find("not a plausible mail address"), std::string::npos);
  EXPECT_TRUE(outbox.pending().empty());
}

TEST(Outbox, UnwritableWorkFolderIsReported) {
  TempFolder work;
  testing::openFoldersToOthers(work.path());
  ::mkdir((work.path() + "tancada").c_str(), 0555);
  const int status = runInChild([&] {
    if (!testing::dropRootInChild()) return 10;
    Outbox outbox;
    std::string error;
    if (outbox.open(work.systemPath() + "tancada\\", &error)) return 11;
    return error.find("cannot create the outbox folder") != std::string::npos ? 0 : 12;
  });
  EXPECT_EQ(status, 0);

  // An outbox whose pending folder turned read-only takes no message. The account makes the
  // outbox itself, as the outbox must be its own.
  ::mkdir((work.path() + "comuna").c_str(), 0777);
  ::chmod((work.path() + "comuna").c_str(), 0777);
  const int addStatus = runInChild([&] {
    if (!testing::dropRootInChild()) return 10;
    const std::string own = work.path() + "comuna/propia";
    if (::mkdir(own.c_str(), 0755) != 0) return 13;
    Outbox child;
    std::string why;
    if (!child.open(work.systemPath() + "comuna\\propia\\", &why)) return 14;
    ::chmod((own + "/correu/pendents").c_str(), 0555);
    if (child.open(work.systemPath() + "comuna\\propia\\", &why)) return 11;
    return why.find("cannot write into") != std::string::npos ? 0 : 12;
  });
  EXPECT_EQ(addStatus, 0);
}

// Whatever is in the outbox is sent with this installation's server and sender, so a folder of
// it that another account owns or may write (put there in place of the run's own) is refused
// and named, with what to do.
TEST(Outbox, FoldersOfAnotherAccountOrOpenToOthersAreRefused) {
  const struct {
    const char* folder;
    bool chown;  // to another account; else opened to others' writes
    mode_t mode;
    const char* said;
  } cases[] = {
      {"correu", true, 0755, "belongs to another account (user 65534)"},
      {"correu/enviats", true, 0755, "belongs to another account (user 65534)"},
      {"correu", false, 0777, "may be written by other accounts"},
      {"correu/pendents", false, 0775, "may be written by other accounts"},
      {"correu/pendents", false, 01777, "may be written by other accounts"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + (c.chown ? " of another account" : " open to others"));
    if (c.chown && ::geteuid() != 0) continue;  // only root gives a folder away
    TempFolder work;
    Outbox outbox;
    std::string error;
    ASSERT_TRUE(outbox.open(work.systemPath(), &error)) << error;
    const std::string folder = work.path() + c.folder;
    if (c.chown) {
      ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
    Outbox again;
    error.clear();
    EXPECT_FALSE(again.open(work.systemPath(), &error));
    EXPECT_FALSE(again.isOpen());
    EXPECT_NE(error.find(folder + "/ " + c.said), std::string::npos) << error;
    EXPECT_NE(error.find(c.chown ? "chown" : "chmod go-w"), std::string::npos) << error;
  }
}

// Another account that may write the work folder can neither lead the outbox out of it through
// a link nor stop the sending: a link in the place of correu/ or of one of its folders is
// refused and named, and its lock on a .enviament of its own making holds nothing.
TEST(Outbox, LinksAreRefusedAndAStrangersLockStopsNothing) {
  TempFolder work;
  const std::string elsewhere = work.path() + "elsewhere";
  ::mkdir(elsewhere.c_str(), 0777);
  ASSERT_EQ(::symlink(elsewhere.c_str(), (work.path() + "correu").c_str()), 0);
  Outbox outbox;
  std::string error;
  EXPECT_FALSE(outbox.open(work.systemPath(), &error));
  EXPECT_NE(error.find(work.path() + "correu is a symbolic link"), std::string::npos) << error;
  ::unlink((work.path() + "correu").c_str());
  ::mkdir((work.path() + "correu").c_str(), 0777);
  ASSERT_EQ(::symlink(elsewhere.c_str(), (work.path() + "correu/enviats").c_str()), 0);
  EXPECT_FALSE(outbox.open(work.systemPath(), &error));
  EXPECT_NE(error.find("correu/enviats is a symbolic link"), std::string::npos) << error;
  EXPECT_EQ(folderEntries(elsewhere), std::vector<std::string>{});
  ::unlink((work.path() + "correu/enviats").c_str());
  ASSERT_TRUE(outbox.open(work.systemPath(), &error)) << error;

  testing::openFoldersToOthers(work.path());
  ::chmod((work.path() + "correu").c_str(), 0777);
  const std::string lockFile = work.path() + "correu/.enviament";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  testing::Process stranger;
  ASSERT_TRUE(stranger.startFunction([&] {
    if (!testing::dropRootInChild()) return 2;
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT, 0666);
    if (fd < 0 || ::fchmod(fd, 0666) != 0 || ::flock(fd, LOCK_EX) != 0) return 3;
    if (::write(ready[1], "x", 1) != 1) return 4;
    ::pause();
    return 0;
  }));
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ::close(ready[1]);
  outbox.setSendingLockWait(std::chrono::milliseconds(0));
  EXPECT_TRUE(outbox.lockForSending(&error)) << error;
  struct stat info;
  ASSERT_EQ(::lstat(lockFile.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, ::geteuid());
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  stranger.kill();
}

TEST(Outbox, WriteCutByFileSizeLimitLeavesNoMessage) {
  TempFolder work;
  Outbox outbox;
  std::string error;
  ASSERT_TRUE(outbox.open(work.systemPath(), &error));
  const int status = runInChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {64 * 1024, 64 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string why;
    if (outbox.add(document("a@exemple.cat", 1 << 20), settings(), &why)) return 11;
    return why.find("cannot write") != std::string::npos ? 0 : 12;
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(folderEntries(work.path() + "correu/pendents").empty());
  ASSERT_TRUE(outbox.add(document("a@exemple.cat", 1 << 20), settings(), &error)) << error;
  EXPECT_EQ(outbox.pending().size(), 1u);
}

MailDocument keyed(const std::string& key) {
  MailDocument d = document("a@exemple.cat");
  d.key = key;
  return d;
}

// A keyed message is added once: while it is pending, being sent, sent or refused, adding it
// again adds nothing and says so; a dry run's copy in proves/ does not count.
TEST(Outbox, AKeyedMessageIsAddedOnlyWhenNoRealRunHasIt) {
  const struct {
    MailState earlier;
    bool counts;
  } cases[] = {
      {MailState::kPending, true}, {MailState::kSending, true}, {MailState::kUnconfirmed, true},
      {MailState::kSent, true},    {MailState::kRefused, true}, {MailState::kDryRun, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(mailStateFolder(c.earlier));
    TempFolder work;
    Outbox earlier;
    std::string error;
    ASSERT_TRUE(earlier.open(work.systemPath(), &error)) << error;
    bool already = true;
    ASSERT_TRUE(
        earlier.add(keyed("20261220-101500-000000001-1-2-3-000004"), settings(), &error, &already))
        << error;
    EXPECT_FALSE(already);
    const std::string name = "20261220-101500-000000001-1-2-3-000004.eml";
    EXPECT_EQ(earlier.added(), std::vector<std::string>{name});
    if (c.earlier != MailState::kPending) {
      ASSERT_TRUE(earlier.move(name, MailState::kPending, c.earlier));
    }

    Outbox again;
    ASSERT_TRUE(again.open(work.systemPath(), &error));
    ASSERT_TRUE(
        again.add(keyed("20261220-101500-000000001-1-2-3-000004"), settings(), &error, &already))
        << error;
    EXPECT_EQ(already, c.counts);
    EXPECT_EQ(again.added().size(), c.counts ? 0u : 1u);
    EXPECT_EQ(again.pending().size(), c.earlier == MailState::kPending || !c.counts ? 1u : 0u);
    // A caller that does not ask is told the message is there all the same.
    EXPECT_TRUE(again.add(keyed("20261220-101500-000000001-1-2-3-000004"), settings(), &error));
    EXPECT_EQ(folderEntries(work.path() + "correu/pendents").size(),
              c.earlier == MailState::kPending || !c.counts ? 1u : 0u);
  }
}

// The outbox's names are its own and taken as they are spelt: a file whose name differs only in
// case is some other file, never the message.
TEST(Outbox, AMessageIsWrittenUnderExactlyItsName) {
  TempFolder work;
  Outbox outbox;
  std::string error;
  ASSERT_TRUE(outbox.open(work.systemPath(), &error));
  testing::writeFile(work.path() + "correu/pendents/20261220-101500-000000001-1-2-3-000004.EML",
                     "other");
  bool already = true;
  ASSERT_TRUE(
      outbox.add(keyed("20261220-101500-000000001-1-2-3-000004"), settings(), &error, &already))
      << error;
  EXPECT_FALSE(already);
  EXPECT_EQ(outbox.pending(),
            std::vector<std::string>{"20261220-101500-000000001-1-2-3-000004.eml"});
  EXPECT_EQ(readFile(work.path() + "correu/pendents/20261220-101500-000000001-1-2-3-000004.EML"),
            "other");
}

TEST(Outbox, AKeyThatIsNoPlainNameIsRefused) {
  TempFolder work;
  Outbox outbox;
  std::string error;
  ASSERT_TRUE(outbox.open(work.systemPath(), &error));
  for (const char* key : {"../enviats/x", "a/b", ".amagat", "amb espai", "a\\b"}) {
    SCOPED_TRACE(key);
    error.clear();
    EXPECT_FALSE(outbox.add(keyed(key), settings(), &error));
    EXPECT_NE(error.find("not a plain name"), std::string::npos) << error;
  }
  // The nine state folders and the record of what was sent, nothing else.
  EXPECT_EQ(folderEntries(work.path() + "correu").size(), 10u);
  EXPECT_TRUE(outbox.pending().empty());
}

// The key is the same for the same document of the same spool's bytes, differs for anything
// else, and sorts in spool order.
TEST(Outbox, MessageKeysFollowTheSpoolsBytesAndTheDocument) {
  const std::string digest = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
  EXPECT_EQ(messageKey(digest, 7), "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b-000007");
  EXPECT_EQ(messageKey(digest, 7), messageKey(digest, 7));
  EXPECT_LT(messageKey(digest, 9), messageKey(digest, 10));
  EXPECT_NE(messageKey("0" + digest.substr(1), 7), messageKey(digest, 7));
}

}  // namespace
}  // namespace qor
