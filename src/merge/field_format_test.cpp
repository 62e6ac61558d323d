/*
 * Compares laid-out paragraphs with expected strings written out by hand. The table tests pass
 * each case through one helper and expect the lines of the result end to end, with nothing between
 * them, so line ends are found by counting `width` visible bytes. The last test calls the function
 * beneath directly, for its answer on control bytes rather than its layout. No state is shared
 * between tests, so their order does not matter.
 */
#include "merge/field_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qor {
namespace {

// One row of a table test; `what` names the rule at stake and is printed when the comparison
// fails.
struct Case {
  const char* what;
  std::string text;
  int16_t indent;
  int16_t width;
  std::string code;
  std::string expected;
};

// Takes `text` by value because formatField overwrites its argument, so the const cases can be
// passed in as they are.
std::string laidOut(std::string text, int16_t indent, int16_t width, const std::string& code) {
  formatField(text, indent, width, code);
  return text;
}

// At width 8 the text breaks into "uno dos" (7 bytes) and "tres" (4), which leaves 1 and 4 bytes
// to fill. The odd remainder shows where "C" puts a single blank, the even one that it otherwise
// shares them equally.
TEST(FormatFieldTest, LaysOutByEveryCode) {
  const std::string t = "uno dos tres";
  const std::vector<Case> cases = {
      {"E pads right", t, 0, 8, "E", "uno dos tres    "},
      {"L as E", t, 0, 8, "L", "uno dos tres    "},
      {"I as E", t, 0, 8, "I", "uno dos tres    "},
      {"N pads with dashes", t, 0, 8, "N", "uno dos-tres----"},
      {"D pads left", t, 0, 8, "D", " uno dos    tres"},
      {"R as D", t, 0, 8, "R", " uno dos    tres"},
      {"C gives the odd blank to the right", t, 0, 8, "C", "uno dos   tres  "},
      {"A widens all but the last line", t, 0, 8, "A", "uno  dostres"},
      {"B as A", t, 0, 8, "B", "uno  dostres"},
      {"lower case counts as upper", t, 0, 8, "d", " uno dos    tres"},
      {"unknown code leaves lines unpadded", t, 0, 8, "X", "uno dostres"},
      {"empty code leaves lines unpadded", t, 0, 8, "", "uno dostres"},
      {"empty text", "", 3, 8, "E", ""},
  };
  // EXPECT_EQ records a failure and goes on, so one run shows each code that is off.
  for (const Case& c : cases) {
    EXPECT_EQ(laidOut(c.text, c.indent, c.width, c.code), c.expected) << c.what;
  }
}

// An indent uses up part of its line: with 3 of 8 bytes indented, "aa bb" just fits and "cc" moves
// to a line that has all 8. The literals are split after a hex escape because an escape takes in
// every hex digit that follows, and "bc" or "cd" would become part of it.
TEST(FormatFieldTest, BreaksIndentsAndKeepsControlBytes) {
  const std::vector<Case> cases = {
      {"positive indent: first line only", "aa bb cc", 3, 8, "E", "   aa bbcc      "},
      {"negative indent: every line but the first", "aa bb cc dd", -3, 8, "E", "aa bb cc   dd   "},
      {"a word of exactly the width fills a line", "abcd efg", 0, 4, "E", "abcdefg "},
      {"a longer word is cut after the width", "abcdefghij", 0, 4, "E", "abcdefghij  "},
      {"blanks after a break are dropped, leading ones stay", "  ab   cd", 0, 4, "E", "  abcd  "},
      {"trailing blanks stay on a short last line", "ab  ", 0, 6, "D", "  ab  "},
      {"trailing blanks go when the text ends at the width", "ab  ", 0, 4, "D", "  ab"},
      {"attribute bytes inside a word take no width",
       "a\x10"
       "bc\x10 de",
       0, 4, "E",
       "a\x10"
       "bc\x10 de  "},
      {"a control byte after a full line stays on it", "ab\x11 cd", 0, 2, "E",
       "ab\x11"
       "cd"},
      {"blanks before a control byte at the break are dropped",
       "ab \x12"
       "cd",
       0, 3, "E",
       "ab \x12"
       "cd "},
      {"a tab takes no width either", "a\tb cd", 0, 3, "E", "a\tb cd "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(laidOut(c.text, c.indent, c.width, c.code), c.expected) << c.what;
  }
}

// "a b c" fills 5 of 8 bytes, so three blanks are added: to the second gap, the first, then the
// second again, which makes the gaps 2 and 3 wide.
TEST(FormatFieldTest, WidensGapsFromTheLeftAndStartsOver) {
  const std::vector<Case> cases = {
      // The first search starts at the third byte, so the gap after "a" comes second.
      {"gaps in turn, wrapping to the left", "a b c dddddd", 0, 8, "A", "a  b   cdddddd"},
      {"hanging lines keep their indent blanks", "aa bb cc dd e fff", -2, 8, "A",
       "aa bb cc  dd   e  fff"},
      {"an indented first line is widened after its indent", "aa b cc dd", 2, 8, "B",
       "  aa   bcc dd"},
      {"a line without a gap stays short", "abc defgh", 0, 5, "A", "abcdefgh"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(laidOut(c.text, c.indent, c.width, c.code), c.expected) << c.what;
  }
}

TEST(FormatFieldTest, WidthNotAboveIndentTakesOneByteALine) {
  EXPECT_EQ(laidOut("abc", 0, 0, "E"), "abc");
  EXPECT_EQ(laidOut("ab cd", 0, -5, "D"), "abcd");
  // The first line, indented by as much as the width, still takes one byte.
  EXPECT_EQ(laidOut("abc", 5, 3, "E"), "     abc ");
  // Only the hanging lines are down to one byte: "ab" is padded to 4, then "c" and "d" each follow
  // four indent blanks.
  EXPECT_EQ(laidOut("ab cd", -4, 4, "E"), "ab      c    d");
}

TEST(FormatFieldTest, IndentsAlignmentsAndWideningTogether) {
  const std::vector<Case> cases = {
      {"C centres the indented first line with its indent", "ab cd", 2, 6, "C", "   ab   cd  "},
      {"D right-aligns a hanging line after its indent", "aa bb cc", -2, 5, "D", "aa bb   cc"},
      {"N dashes follow the indented first line", "ab cd", 3, 5, "N", "   abcd---"},
      {"a tab takes no width, so D pads one blank less", "a\tb", 0, 4, "D", "  a\tb"},
      {"B leaves the last line alone even with a gap", "aa b", 0, 8, "B", "aa b"},
      {"an attribute byte inside a word is not a gap and takes no width",
       "a\x10"
       "b c dd",
       0, 5, "A",
       "a\x10"
       "b  cdd"},
      // The search skips the run of blanks it has just widened, then starts over at the left.
      {"a widened run of blanks is passed over", "a b   c dd", 0, 9, "A", "a  b    cdd"},
      // The first |P| bytes are kept from widening on every line, not only on the indented one.
      {"gaps within the indent's reach stay on later lines", "xxxxx a b cc dd", 2, 7, "A",
       "  xxxxxa b  ccdd"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(laidOut(c.text, c.indent, c.width, c.code), c.expected) << c.what;
  }
}

TEST(FormatFieldTest, TellsWhetherTheTextHoldsAControlByte) {
  // Every length up to three blocks of eight, with one byte below 32 at every place, or with
  // only blanks and bytes above 127 beside it.
  std::string out;
  for (size_t length = 0; length <= 24; ++length) {
    // Bytes above 127 are negative where char is signed, so a signed comparison with 32 would take
    // them for control bytes.
    const std::string plain(length, '\xff');
    // A width of 95 is more than the longest text here, so line breaking plays no part.
    EXPECT_FALSE(formatFieldInto(plain, 0, 95, 'I', &out)) << length;
    for (size_t at = 0; at < length; ++at) {
      // Both ends of the range below 32 and one value inside it.
      for (char control : {'\x00', '\x10', '\x1f'}) {
        std::string text = plain;
        for (size_t i = 0; i < length; i += 2) text[i] = i % 4 == 0 ? ' ' : '\x80';
        // The same text must first give false, so that the true below can come only from the one
        // byte replaced.
        EXPECT_FALSE(formatFieldInto(text, 0, 95, 'I', &out)) << length;
        text[at] = control;
        EXPECT_TRUE(formatFieldInto(text, 0, 95, 'I', &out)) << length << " " << at;
      }
    }
  }
}

}  // namespace
}  // namespace qor
