/*
 * Pins down number reading, rounding and the byte-string helpers with literal inputs and expected
 * results. End offsets are asked of both numberEnd and readNumber, so a change to one that the
 * other does not follow fails here.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <string_view>

#include "testing/installation.h"

namespace qor {
namespace {

TEST(ReadNumberTest, ReadsWhatTheNumberRuleAllows) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"7", 7},       {"  7", 7},   {"\t\r\n 7", 7}, {"7 ;x", 7},  {"-12.75", -12.75},
      {"+3", 3},      {"2.5", 2.5}, {"abc", 0},      {"", 0},      {"12abc", 12},
      {"1.2.3", 1.2}, {"- 5", 0},   {"5.", 5},       {"0042", 42}, {"3e5", 3},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(readNumber(c.text), c.value) << c.text;
}

TEST(ReadNumberTest, ReportsWhereTheNumberEnds) {
  size_t end = 0;
  // Reading starts behind the "N"; the five bytes of "-12.7" fill offsets 1 to 5, so the end is 6,
  // counted from the string's beginning and not from `start`.
  EXPECT_DOUBLE_EQ(readNumber("N-12.7\\*\\", 1, &end), -12.7);
  EXPECT_EQ(end, 6u);
  // numberEnd finds the same end without reading the value; no number ends after the blanks.
  const struct {
    const char* text;
    size_t start;
    size_t end;
  } cases[] = {{"N-12.7\\*\\", 1, 6}, {"  42 x", 0, 4}, {"  x", 0, 2},   {"-", 0, 0},
               {"5.", 0, 1},          {"-.5", 0, 3},    {"1.2.3", 0, 3}, {"", 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(numberEnd(c.text, c.start), c.end) << c.text;
    readNumber(c.text, c.start, &end);
    EXPECT_EQ(end, c.end) << c.text;
  }
}

TEST(RoundToInt16Test, HalvesGoToTheEvenNeighbourAndTheRangeIsClamped) {
  EXPECT_EQ(roundToInt16(2.5), 2);
  EXPECT_EQ(roundToInt16(3.5), 4);
  EXPECT_EQ(roundToInt16(-2.5), -2);
  EXPECT_EQ(roundToInt16(2.4999), 2);
  EXPECT_EQ(roundToInt16(40000), 32767);
  EXPECT_EQ(roundToInt16(-40000), -32768);
  // The value fits a double but not 16 bits: it must clamp, not wrap.
  EXPECT_EQ(readInt16("99999999999999999999999"), 32767);
}

TEST(TextTest, TrimsOnlyBlanksAndChangesOnlyAsciiLetters) {
  // The tabs stop the trimming at both ends, and the blank between "ab" and the second tab stays.
  EXPECT_EQ(trimBlanks(" \tab \t "), "\tab \t");
  EXPECT_EQ(toUpperAscii("a\x87z\xa4"), "A\x87Z\xa4");
  EXPECT_TRUE(equalsIgnoreAsciiCase("MailMerge", "MAILMERGE"));
  // Bytes above 127 have no case here, so they match only when identical.
  EXPECT_FALSE(equalsIgnoreAsciiCase("\x87", "\x80"));
  EXPECT_EQ(substring("abcdef", 2, 4), "bcd");
  EXPECT_EQ(substring("abc", 0, 2), "");
  EXPECT_EQ(substring("abc", 2, 99), "bc");
  EXPECT_EQ(byteAt("a\xff", 2), 255);
  EXPECT_EQ(byteAt("a", 2), -1);
}

}  // namespace
}  // namespace qor
