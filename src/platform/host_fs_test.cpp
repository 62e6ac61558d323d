#include "platform/host_fs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/process.h"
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
