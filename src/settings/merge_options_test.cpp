/*
 * Pins down how merge options, run letters, packed dates and letterhead lines are read. The
 * profile tests write a small file into a temporary folder and compare what the reader returns;
 * the others call their parser directly.
 */
#include "settings/merge_options.h"

#include <gtest/gtest.h>

#include <utility>

#include "base/packed_digits.h"
#include "testing/installation.h"

namespace qor {
namespace {

TEST(PackDigitsTest, PacksTwoDigitsAByte) {
  // A byte is 0x80 plus the value of two digits: 20, 24, 01 and 31 give 0x94, 0x98, 0x81 and 0x9f.
  EXPECT_EQ(packDigits("20240131"), "\x94\x98\x81\x9f");
  // An odd last digit is followed by an implied 0, so 3 becomes 30, or 0x9e.
  EXPECT_EQ(packDigits("123"), "\x8c\x9e");
  // A blank counts as 0: " 3" is 03 and the lone 1 is 10.
  EXPECT_EQ(packDigits(" 31"), "\x83\x8a");
  EXPECT_EQ(packDigits("    "), "\x80\x80");
  EXPECT_EQ(packDigits("1a"), "\x8a");
  EXPECT_EQ(packDigits("1 2"), "\x8a\x94");
  EXPECT_EQ(packDigits(""), "");
}

TEST(ReadMergeOptionsTest, ReadsTheTwelveOptions) {
  testing::TempFolder work;
  testing::writeFile(work.path() + "QorMerge.ini",
                     "[MailMerge]\r\n"
                     "Opcio=\"C\"\r\n"
                     "DatExp=20240131\r\n"
                     "Circular= MODEL \r\n"
                     "MaxCop=2.5\r\n"
                     "PriEti=3.5\r\n"
                     "MarSup= 7\r\n"
                     "MarEsq=7 ; left\r\n"
                     "PagFil=abc\r\n"
                     "PagCol=-3\r\n"
                     "EtiLin=70000\r\n"
                     "EtiCar=-70000\r\n"
                     "Merge=C:\\DADES\\MERGE.TXT\r\n");
  MergeOptions o = readMergeOptions(work.path());
  EXPECT_EQ(o.Opcio, MergeRun::kLetters);
  EXPECT_EQ(o.DatExp, "\x94\x98\x81\x9f");
  // Text keeps the blanks around it, unlike the numbers: MarSup's " 7" reads as 7.
  EXPECT_EQ(o.Circular, " MODEL ");
  // Halves round to the even neighbour: 2.5 gives 2 and, below, 3.5 gives 4.
  EXPECT_EQ(o.MaxCop, 2);
  EXPECT_EQ(o.PriEti, 4);
  EXPECT_EQ(o.MarSup, 7);
  EXPECT_EQ(o.MarEsq, 7);
  EXPECT_EQ(o.PagFil, 0);
  EXPECT_EQ(o.PagCol, -3);
  // Values beyond 16 bits stop at the limits instead of wrapping.
  EXPECT_EQ(o.EtiLin, 32767);
  EXPECT_EQ(o.EtiCar, -32768);
  EXPECT_EQ(o.Merge, "C:\\DADES\\MERGE.TXT");

  // A folder without the profile yields the defaults, not an error.
  MergeOptions none = readMergeOptions(work.path() + "missing/");
  EXPECT_EQ(none.Opcio, MergeRun::kNone);
  EXPECT_EQ(none.DatExp, "");
  EXPECT_EQ(none.MaxCop, 0);
}

TEST(ParseMergeRunTest, OnlyACapitalCOrEAloneNamesARun) {
  const std::pair<const char*, MergeRun> cases[] = {
      {"C", MergeRun::kLetters}, {"E", MergeRun::kLabels}, {"c", MergeRun::kNone},
      {"C ", MergeRun::kNone},   {"", MergeRun::kNone},    {"CE", MergeRun::kNone},
  };
  for (const auto& [opcio, run] : cases) EXPECT_EQ(parseMergeRun(opcio), run) << opcio;
}

TEST(ReadLetterheadTest, MissingLinesAreEmpty) {
  testing::TempFolder root;
  testing::writeFile(root.path() + "Tumo.ini",
                     "[Capcalera]\r\nMEM1=Qor, S.A.\r\nMEM3=08001 Barcelona\r\n");
  Letterhead l = readLetterhead(root.path());
  EXPECT_EQ(l[0], "Qor, S.A.");
  EXPECT_EQ(l[1], "");
  EXPECT_EQ(l[2], "08001 Barcelona");
  EXPECT_EQ(l[7], "");
}

}  // namespace
}  // namespace qor
