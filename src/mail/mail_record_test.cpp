/*
 * Exercises the record of sent mail through real files in temporary folders. One test checks the
 * line format by itself; the others write a record with append or as raw text, open it and query
 * it by recipient, digest and time. Several open a second SentRecord on the same path, so that the
 * answers come from the file and not from the memory of the object that wrote it. Times are
 * offsets from 1797779700, which is 2026-12-20T15:15:00Z.
 */
#include "mail/mail_record.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>
#include <vector>

#include "testing/installation.h"

namespace qor {
namespace {

using testing::readFile;
using testing::writeFile;

// Only time, recipient and digest vary, the three values the searches go by; the other fields are
// the same in every line.
SentMessage message(long long when, const std::string& to, const std::string& digest) {
  SentMessage m;
  m.when = when;
  m.recipient = to;
  m.description = "Factura de gener";
  m.archivePath = "DOCUMENT\\F26\\0001";
  m.pagesDigest = digest;
  m.messageId = "<a1@exemple.cat>";
  m.name = "20261220-000001.eml";
  return m;
}

TEST(SentRecordTest, LinesReadBackAsWrittenAndControlBytesNeverSplitThem) {
  SentMessage m = message(1797779700, "anna@exemple.cat", "ab12");
  // Three control bytes become three blanks: one for the tab, two for CR LF, hence the double
  // blank expected below.
  m.description = "Factura\tde\r\ngener";
  const std::string line = formatSentLine(m);
  EXPECT_EQ(line,
            "2026-12-20T15:15:00Z\tanna@exemple.cat\tFactura de  gener\tDOCUMENT\\F26\\0001\t"
            "ab12\t<a1@exemple.cat>\t20261220-000001.eml\n");
  SentMessage back;
  // The LF is cut off first, as parseSentLine takes a line without it.
  ASSERT_TRUE(parseSentLine(std::string_view(line).substr(0, line.size() - 1), &back));
  EXPECT_EQ(back.when, m.when);
  EXPECT_EQ(back.description, "Factura de  gener");
  EXPECT_EQ(back.archivePath, m.archivePath);
  EXPECT_EQ(back.name, m.name);
  // An empty line, one with three of the seven fields, and one with all seven whose time has month
  // 13 and a letter in its seconds.
  for (const char* torn : {"", "2026-12-20T15:15:00Z\tanna@exemple.cat\tFactura",
                           "2026-13-20T15:15:0xZ\ta\tb\tc\td\te\tf"}) {
    EXPECT_FALSE(parseSentLine(torn, &back)) << torn;
  }
}

TEST(SentRecordTest, KeepsWhatWasSentAcrossRunsAndFindsTheFirstSendingInTheWindow) {
  testing::TempFolder folder;
  const std::string path = folder.path() + "enviats.txt";
  const long long day = 86400, now = 1797779700;
  {
    SentRecord record;
    std::string error;
    ASSERT_TRUE(record.open(path, &error)) << error;
    ASSERT_TRUE(record.append(message(now - 10 * day, "anna@exemple.cat", "d1"), &error));
    ASSERT_TRUE(record.append(message(now - 2 * day, "anna@exemple.cat", "d1"), &error));
    ASSERT_TRUE(record.append(message(now - 1 * day, "pere@exemple.cat", "d2"), &error));
  }
  struct stat info;
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // A run killed while appending leaves a torn line: it is skipped, and the next line is whole.
  writeFile(path, readFile(path) + "2026-12-20T15:15:00Z\tjoan@exe");
  SentRecord record;
  std::string error;
  ASSERT_TRUE(record.open(path, &error)) << error;
  // The 7-day window leaves out the sending of 10 days ago, so the one of 2 days ago counts as the
  // first; 30 days take in both.
  EXPECT_EQ(record.firstSending("ANNA@exemple.cat", "d1", now - 7 * day), now - 2 * day);
  EXPECT_EQ(record.firstSending("anna@exemple.cat", "d1", now - 30 * day), now - 10 * day);
  EXPECT_EQ(record.firstSending("anna@exemple.cat", "d2", now - 30 * day), std::nullopt);
  EXPECT_EQ(record.firstSending("anna@exemple.cat", "", now - 30 * day), std::nullopt);
  EXPECT_EQ(record.sentSince(now - 3 * day), 2);
  ASSERT_TRUE(record.append(message(now, "joan@exemple.cat", "d3"), &error));
  EXPECT_EQ(record.sentSince(now - 3 * day), 3);
  SentRecord again;
  ASSERT_TRUE(again.open(path, &error)) << error;
  // Three lines of the first run and joan's new one; the torn line counts in neither object.
  EXPECT_EQ(again.sentSince(0), 4);
  EXPECT_EQ(again.firstSending("joan@exemple.cat", "d3", now), now);
}

// A record of many mailings: read a piece at a time, with lines across the pieces, and kept in
// blocks, the last of them still being written.
TEST(SentRecordTest, ALongRecordIsReadWholeAndSearchedInEveryBlock) {
  testing::TempFolder folder;
  const std::string path = folder.path() + "enviats.txt";
  const long long now = 1797779700;
  const int lines = 10000;  // about 1 MiB, and two blocks and a part
  std::string text;
  for (int i = 0; i < lines; ++i) {
    // Line i has the time now - 10000 + i, so the last is at now - 1 and sentSince(now - 10) finds
    // 10. Every seventh line has no digest: it is counted but cannot be searched for.
    text += formatSentLine(message(now - lines + i,
                                   "client" + std::to_string(i % 3000) + "@exemple.cat",
                                   i % 7 == 0 ? "" : "digest" + std::to_string(i)));
  }
  writeFile(path, text);
  SentRecord record;
  std::string error;
  ASSERT_TRUE(record.open(path, &error)) << error;
  EXPECT_EQ(record.sentSince(0), lines);
  EXPECT_EQ(record.sentSince(now - 10), 10);
  EXPECT_EQ(record.timesSince(now - 3).size(), 3u);
  // Indexes near 4096 and 8192 and at both ends; none is a multiple of 7, as those lines have no
  // digest.
  for (int i : {1, 4094, 4096, 6000, 8191, 8193, 9999}) {
    const std::string to = "client" + std::to_string(i % 3000) + "@exemple.cat";
    EXPECT_EQ(record.firstSending(to, "digest" + std::to_string(i), 0), now - lines + i) << i;
    // A window that begins one second after the line leaves it out.
    EXPECT_EQ(record.firstSending(to, "digest" + std::to_string(i), now - lines + i + 1),
              std::nullopt)
        << i;
  }
  // Both values are in the record, but on different lines: the pair has to match.
  EXPECT_EQ(record.firstSending("client1@exemple.cat", "digest2", 0), std::nullopt);
  // Lines added now join the block being written, and are found beside the older ones.
  ASSERT_TRUE(record.appendUnforced(message(now, "client1@exemple.cat", "digest1"), &error));
  EXPECT_EQ(record.firstSending("client1@exemple.cat", "digest1", now - 5), now);
  // With two sendings of the same pair the earlier wins, though it lies in an older block.
  EXPECT_EQ(record.firstSending("client1@exemple.cat", "digest1", 0), now - lines + 1);
}

TEST(SentRecordTest, AppendsFromManyThreadsAreWholeLines) {
  testing::TempFolder folder;
  const std::string path = folder.path() + "enviats.txt";
  SentRecord record;
  std::string error;
  ASSERT_TRUE(record.open(path, &error)) << error;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&record, t] {
      std::string e;
      for (int i = 0; i < 25; ++i) {
        // The result is not looked at here; a failed append would show as fewer than 100 lines
        // below.
        record.append(
            message(1797779700, "c" + std::to_string(t) + "@exemple.cat", std::to_string(i)), &e);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  SentRecord read;
  ASSERT_TRUE(read.open(path, &error)) << error;
  EXPECT_EQ(read.sentSince(0), 100);
  EXPECT_EQ(read.firstSending("c3@exemple.cat", "24", 0), 1797779700);
}

}  // namespace
}  // namespace qor
