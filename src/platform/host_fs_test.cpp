#include "platform/host_fs.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <vector>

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

TEST(OutputFileTest, RewritingGivesTheBytesACreateWouldGive) {
  // Longer and shorter contents, empty ones and ones larger than the buffer, in turn; each is
  // the file's start at once and the whole file once it is closed.
  const std::vector<size_t> sizes = {100000, 10, 0, 70000, 65536, 3, 200000, 1};
  for (size_t last = 0; last < sizes.size(); ++last) {
    TempFolder dir;
    const std::string path = dir.path() + "merge.tmp";
    OutputFile out;
    ASSERT_TRUE(out.create(path));
    std::string bytes;
    for (size_t k = 0; k <= last; ++k) {
      const size_t size = sizes[k];
      out.rewrite();
      bytes.clear();
      for (size_t i = 0; i < size; ++i) bytes += static_cast<char>('a' + (i + size) % 26);
      out.write(bytes.substr(0, size / 2));
      out.write(bytes.substr(size / 2));
      out.flush();
      EXPECT_FALSE(out.failed());
      EXPECT_EQ(readFile(path).substr(0, size), bytes) << size;
    }
    ASSERT_TRUE(out.close());
    EXPECT_EQ(readFile(path), bytes) << sizes[last];
  }
}

TEST(OutputFileTest, ARewriteThatFailsLeavesWhatReachedTheFile) {
  TempFolder dir;
  const std::string path = dir.path() + "merge.tmp";
  EXPECT_EQ(testing::runInChild([&] {
              OutputFile out;
              if (!out.create(path)) return 2;
              out.write(std::string(20000, 'o'));
              out.flush();
              // Writes may not go beyond 10 kB; the writer sees EFBIG instead of the signal.
              ::signal(SIGXFSZ, SIG_IGN);
              struct rlimit limit = {10000, 10000};
              if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
              out.rewrite();
              out.write(std::string(15000, 'n'));
              out.flush();
              if (!out.failed()) return 4;
              // Still open, as if it had been emptied and written until the write failed: it
              // is read back so, and no old byte may be left.
              return readFile(path) == std::string(10000, 'n') ? 0 : 5;
            }),
            0);
  EXPECT_EQ(readFile(path), std::string(10000, 'n'));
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
