/*
 * Checks SaveStack by its stored bytes and the order of its pops, and fileExists() against files
 * made in a temporary folder.
 */
#include "base/save_stack.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/file_exists.h"
#include "testing/installation.h"

namespace qor {
namespace {

TEST(SaveStackTest, EntriesComeBackInReverseOrder) {
  SaveStack stack;
  stack.push("CAT");
  // The size 5 is given because the literal holds a zero byte, which would otherwise end the
  // string early.
  EXPECT_EQ(stack.bytes(), std::string("CAT\x03\x00", 5));
  // An empty entry still stores its two length bytes, so it needs a pop of its own.
  stack.push("");
  stack.push("SPA");
  EXPECT_EQ(stack.pop(), "SPA");
  EXPECT_EQ(stack.pop(), "");
  EXPECT_EQ(stack.pop(), "CAT");
  EXPECT_EQ(stack.bytes(), "");
  EXPECT_EQ(stack.pop(), "");
}

TEST(FileExistsTest, OnlyWritableRegularFilesCount) {
  testing::TempFolder dir;
  testing::writeFile(dir.path() + "TEXTOS/model.TXT", "x");
  testing::writeFile(dir.path() + "TEXTOS/ro.txt", "x");
  ::chmod((dir.path() + "TEXTOS/ro.txt").c_str(), 0444);
  std::string root = dir.systemPath();
  EXPECT_TRUE(fileExists(root + "TEXTOS\\MODEL.txt"));  // names match without regard to case
  EXPECT_TRUE(fileExists(root + "textos\\Model.Txt"));
  EXPECT_FALSE(fileExists(root + "TEXTOS\\ro.txt"));
  EXPECT_FALSE(fileExists(root + "TEXTOS"));
  EXPECT_FALSE(fileExists(root + "TEXTOS\\missing.txt"));
}

}  // namespace
}  // namespace qor
