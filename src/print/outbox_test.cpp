#include "print/outbox.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>

#include "testing/faults.h"
#include "testing/installation.h"

namespace qor {
namespace {

using testing::folderEntries;
using testing::readFile;
using testing::runInChild;
using testing::TempFolder;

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

  // An outbox whose pending folder turned read-only takes no message.
  Outbox outbox;
  std::string error;
  ASSERT_TRUE(outbox.open(work.systemPath(), &error));
  testing::openFoldersToOthers(work.path());
  ::chmod((work.path() + "correu/pendents").c_str(), 0555);
  const int addStatus = runInChild([&] {
    if (!testing::dropRootInChild()) return 10;
    Outbox child;
    std::string why;
    if (child.open(work.systemPath(), &why)) return 11;
    return why.find("cannot write into") != std::string::npos ? 0 : 12;
  });
  EXPECT_EQ(addStatus, 0);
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

}  // namespace
}  // namespace qor
