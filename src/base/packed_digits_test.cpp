#include "base/packed_digits.h"

#include <gtest/gtest.h>

#include <string>

namespace qor {
namespace {

TEST(UnpackDigitsTest, WritesTwoDigitsPerByteIgnoringTheHighBit) {
  EXPECT_EQ(unpackDigits("\x94\x84\x8C\x8F"), "20041215");
  EXPECT_EQ(unpackDigits(std::string(1, '\x05')), "05");
  EXPECT_EQ(unpackDigits(std::string("\x80\x00", 2)), "0000");
  // Values 100-127 keep their last two digits: 0xFF is 127, 0xE4 is 100.
  EXPECT_EQ(unpackDigits("\xFF\xE4\x63"), "270099");
  EXPECT_EQ(unpackDigits(""), "");
}

TEST(UnpackDigitsTest, ReadsBackWhatPackDigitsWrote) {
  for (const std::string digits : {"20041215", "00", "99887766554433221100", "123456"}) {
    EXPECT_EQ(unpackDigits(packDigits(digits)), digits);
  }
}

TEST(NormaliseDocumentNumberTest, PacksFixedWidthGroups) {
  struct Case {
    std::string text;
    std::string digits;
  };
  const Case cases[] = {
      {"2004.123", "20040123"},
      {"123456", "123456"},             // six characters, no dot: first group of six
      {"1234567", "4567"},              // seven: first group of four keeps the last digits
      {"123456.7890", "1234567890"},    // eleven characters with one dot
      {"12345678901", "678901"},        // eleven without a dot
      {"12345.67.89", "234500670089"},  // eleven with two dots: width 4
      {"1.2.3", "000100020003"},
      {"1..3", "000100000003"},  // an inner empty piece is a zero group
      {"12.", "0012"},           // a trailing dot adds no group
      {"12.  ", "0012"},         // nor does a trailing piece of blanks
      {".5", "00000005"},
      {"007", "0007"},
      {"-5", "0005"},
      {"A12", "0000"},
      {"12A", "0012"},
      {"  42.7", "00420007"},
      {"5.+3", "00050003"},
      // A long piece keeps the digits of its text, not of a rounded floating-point value.
      {"98765432109876543219.1", "32190001"},
      {"0.98765432109876543219", "00003219"},
  };
  for (const Case& c : cases) {
    std::string packed = normaliseDocumentNumber(c.text);
    EXPECT_EQ(unpackDigits(packed), c.digits) << c.text;
    EXPECT_EQ(packed, packDigits(c.digits)) << c.text;
  }
}

TEST(NormaliseDocumentNumberTest, PackedBytesOfADottedNumber) {
  EXPECT_EQ(normaliseDocumentNumber("2004.123"), "\x94\x84\x81\x97");
}

TEST(NormaliseDocumentNumberTest, EmptyOrBlankTextGivesNoBytes) {
  EXPECT_EQ(normaliseDocumentNumber(""), "");
  EXPECT_EQ(normaliseDocumentNumber("   "), "");
  EXPECT_EQ(normaliseDocumentNumber("      "), "");  // six blanks: still nothing
}

}  // namespace
}  // namespace qor
