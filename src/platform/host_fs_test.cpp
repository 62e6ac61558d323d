#include "platform/host_fs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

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

}  // namespace
}  // namespace qor
