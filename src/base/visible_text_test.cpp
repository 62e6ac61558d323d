#include "base/visible_text.h"

#include <gtest/gtest.h>

#include <string>

namespace qor {
namespace {

TEST(VisibleTextTest, ControlsBecomeEscapesAndTextStays) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"550 no such user", "550 no such user"},
      {"Adre\xC3\xA7" "a \xE2\x82\xAC", "Adre\xC3\xA7" "a \xE2\x82\xAC"},  // UTF-8 stays
      // A title set, a screen cleared, a report line faked: all shown, none done.
      {"\x1B]0;owned\x07", "\\x1B]0;owned\\x07"},
      {"ok\x1B[2J\x1B[H", "ok\\x1B[2J\\x1B[H"},
      {"550 x\r\nqorprint: mail: 9 sent", "550 x\\x0D\\x0Aqorprint: mail: 9 sent"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\t\x7F", "\\x09\\x7F"},
      // C1 controls, raw (as Latin-1 would hold them) and written in UTF-8.
      {"\x9B" "31m", "\\x9B31m"},
      {"\xC2\x9B" "31m\xC2\x85", "\\xC2\\x9B31m\\xC2\\x85"},
      {"\xC2\xA0", "\xC2\xA0"},  // a no-break space is a character, not a control
      // Bytes that are no UTF-8 character: a lone lead byte, an overlong form, a surrogate.
      {"\xC3", "\\xC3"},
      {"\xC0\x9B", "\\xC0\\x9B"},
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
      {"\xF0\x9F\x93\x84", "\xF0\x9F\x93\x84"},
  };
  for (const Case& c : cases) EXPECT_EQ(visibleText(c.in), c.out) << c.in;
}

TEST(VisibleTextTest, EveryByteOutsideTextIsEscapedAndTheResultHoldsNoControl) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string shown = visibleText(all + all);
  for (unsigned char c : shown) {
    EXPECT_TRUE(c >= 32 && c != 127) << static_cast<int>(c);
  }
  // Printable ASCII as it was, each other byte as four visible characters.
  EXPECT_EQ(shown.size(), 2 * (95 + 161 * 4));
}

}  // namespace
}  // namespace qor
