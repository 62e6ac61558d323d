/*
 * Checks date formatting from the settings file through to the finished text. A test puts an ini
 * file in its own root folder or leaves it out, has readDateSettings read it, and compares what
 * the resulting DateFormatter returns byte for byte, trailing blanks included. Three inputs meet
 * in every call: the settings give order and separator, the components choose the parts and the
 * fixed width, and the language gives month names and articles. Most dates are built by
 * packDigits, so a fault in the packing or in the settings reader shows up here too.
 */
#include "locale/date_format.h"

#include <gtest/gtest.h>

#include <string>

#include "base/packed_digits.h"
#include "settings/date_settings.h"
#include "testing/installation.h"

namespace qor {
namespace {

// A root folder with a "Tumo.ini" holding the given [Usuari] lines (none: no file at all), read
// as a run reads it.
class DateFormatTest : public ::testing::Test {
 protected:
  // The formatter holds its own copy of the settings, so it keeps the values read here whatever
  // later happens to the file. An empty argument writes nothing, but a file left by an earlier
  // call in the same test would still be read.
  DateFormatter formatter(const std::string& usuariLines = "") {
    if (!usuariLines.empty()) {
      testing::writeFile(root_.path() + "Tumo.ini", "[Usuari]\r\n" + usuariLines);
    }
    return DateFormatter(readDateSettings(root_.systemPath() + "Tumo.ini"));
  }
  void rewriteSettings(const std::string& usuariLines) {
    testing::writeFile(root_.path() + "Tumo.ini", "[Usuari]\r\n" + usuariLines);
  }

  // GoogleTest builds a new fixture object for each test, so no test sees the ini file of another.
  testing::TempFolder root_;
};

// One byte each for century, year, month and day: 148, 132, 140 and 143 for this date.
const std::string kDecember15 = packDigits("20041215");
// Day and month have one digit, which brings out the padding, and the month starts with a vowel in
// all four languages, which brings out the article.
const std::string kApril5 = packDigits("20040405");

TEST_F(DateFormatTest, WorkedExamplesWithDefaultSettings) {
  DateFormatter f = formatter();
  struct Case {
    int16_t style;
    const char* language;
    std::string december15;
    std::string april5;
  };
  // Styles 0 and 1 fill a fixed width with blanks on the right: "5/4/2004" has 8 characters and
  // gets 2 more to reach 10, while style 1 needs 11 because its month takes three letters. Style 2
  // is never padded.
  const Case cases[] = {
      {-1, "CAT", "2004-12-15", "2004-04-05"},
      {0, "CAT", "15/12/2004", "5/4/2004  "},
      {1, "CAT", "15/des/2004", "5/abr/2004 "},
      {1, "SPA", "15/dic/2004", "5/abr/2004 "},
      {2, "CAT", "15 de desembre del 2004", "5 d'abril del 2004"},
      {2, "GLG", "15 de dezembro do 2004", "5 de abril do 2004"},
      {2, "OCI", "15 de deseme deth 2004", "5 d'abriu deth 2004"},
      {2, "SPA", "15 de diciembre de 2004", "5 de abril de 2004"},
      {7, "CAT", "15 de desembre del 2004", "5 d'abril del 2004"},  // above 2 acts as 2
  };
  for (const Case& c : cases) {
    EXPECT_EQ(f.formatDate(kDecember15, c.style, "dma", c.language), c.december15)
        << c.style << " " << c.language;
    EXPECT_EQ(f.formatDate(kApril5, c.style, "dma", c.language), c.april5)
        << c.style << " " << c.language;
  }
}

TEST_F(DateFormatTest, MonthNamesOfEveryLanguage) {
  DateFormatter f = formatter();
  // Each escape is a single byte, so substr(0, 3) below cuts after three letters. A hex escape
  // runs on over any hex digit that follows, so a name with a letter from a to f right after one
  // would need its literal split.
  const char* names[4][12] = {{"gener", "febrer", "mar\x87", "abril", "maig", "juny", "juliol",
                               "agost", "setembre", "octubre", "novembre", "desembre"},
                              {"janeiro", "fevereiro", "mar\x87o", "abril", "maio", "junho",
                               "julho", "agosto", "setembro", "outubro", "novembro", "dezembro"},
                              {"g\x8Ar", "hereu\x8Ar", "mar\x87", "abriu", "mai", "junh",
                               "junhsega", "agost", "seteme", "octobre", "noveme", "deseme"},
                              {"enero", "febrero", "marzo", "abril", "mayo", "junio", "julio",
                               "agosto", "septiembre", "octubre", "noviembre", "diciembre"}};
  const char* languages[4] = {"CAT", "GLG", "OCI", "SPA"};
  for (int l = 0; l < 4; ++l) {
    for (int m = 1; m <= 12; ++m) {
      // The month needs its leading zero to keep the digit pairs aligned: "2004" + "1" + "01"
      // would pack as 20, 04, 10, 10 and be read as October.
      std::string date =
          packDigits("2004" + std::string(m < 10 ? "0" : "") + std::to_string(m) + "01");
      std::string name = names[l][m - 1];
      // With the month as the only part there is nothing to join it to, so style 2 gives the bare
      // name without an article.
      EXPECT_EQ(f.formatDate(date, 2, "m", languages[l]), name) << languages[l] << m;
      EXPECT_EQ(f.formatDate(date, 1, "m", languages[l]), name.substr(0, 3)) << languages[l] << m;
    }
  }
}

TEST_F(DateFormatTest, ArticleBeforeAMonthDependsOnItsFirstLetter) {
  DateFormatter f = formatter();
  // Catalan and Aranese shorten the article to "d'" before a vowel; Spanish and Galician keep "de"
  // in front of the same kind of month.
  EXPECT_EQ(f.formatDate(packDigits("20040801"), 2, "dma", "CAT"), "1 d'agost del 2004");
  EXPECT_EQ(f.formatDate(packDigits("20041001"), 2, "dma", "OCI"), "1 d'octobre deth 2004");
  EXPECT_EQ(f.formatDate(packDigits("20041001"), 2, "dma", "SPA"), "1 de octubre de 2004");
  EXPECT_EQ(f.formatDate(packDigits("20041001"), 2, "dma", "GLG"), "1 de outubro do 2004");
  // Only an exact code chooses a language; anything else is Catalan.
  EXPECT_EQ(f.formatDate(kApril5, 2, "dma", "spa"), "5 d'abril del 2004");
  EXPECT_EQ(f.formatDate(kApril5, 2, "dma", "   "), "5 d'abril del 2004");
}

TEST_F(DateFormatTest, OrderAndSeparatorFromTheProfile) {
  DateFormatter f = formatter("DatCaracter=-\r\nDatOrdre=AMD\r\n");
  // The components still say "dma": they only select parts, and their own sequence has no effect
  // on the order, which comes from DatOrdre.
  EXPECT_EQ(f.formatDate(kDecember15, 0, "dma", "CAT"), "2004-12-15");
  // The second article belongs to the position and not to the year, so with the year first it
  // stands before the day.
  EXPECT_EQ(f.formatDate(kDecember15, 2, "dma", "CAT"), "2004 de desembre del 15");
  EXPECT_EQ(f.formatDate(kApril5, 2, "dma", "OCI"), "2004 d'abriu deth 5");
  EXPECT_EQ(f.formatDate(kApril5, 1, "dma", "SPA"), "2004-abr-5 ");
  EXPECT_EQ(f.formatDate(kApril5, -1, "dma", "CAT"), "2004-04-05");  // ignores the settings
}

TEST_F(DateFormatTest, MonthFirstOrderAndLongSeparatorValue) {
  // Only the first byte of the separator counts; order letters may come in any sequence.
  DateFormatter f = formatter("DatCaracter=.;x\r\nDatOrdre=MDAX\r\n");
  EXPECT_EQ(f.formatDate(kDecember15, 0, "dma", "CAT"), "12.15.2004");
  // A month in first place takes no article, and each number after it takes "del". The X in
  // DatOrdre names no part and writes nothing.
  EXPECT_EQ(f.formatDate(kDecember15, 2, "dma", "CAT"), "desembre del 15 del 2004");
  EXPECT_EQ(f.formatDate(kApril5, 2, "dma", "CAT"), "abril del 5 del 2004");
}

TEST_F(DateFormatTest, BlankOrMissingSettingsGiveTheDefaults) {
  // The separator value starts with a blank, and that first byte is what makes it fall back to
  // "/"; a reader that trimmed the value would give "15x12x2004" instead.
  DateFormatter f = formatter("DatCaracter= x\r\nDatOrdre=   \r\n");
  EXPECT_EQ(f.formatDate(kDecember15, 0, "dma", "CAT"), "15/12/2004");
}

TEST_F(DateFormatTest, ShortOrLowerCaseOrderWritesOnlyCapitalLetters) {
  {
    DateFormatter f = formatter("DatOrdre=dma\r\n");
    // No order letter matches, yet the width still follows from the components, so styles 0 and 1
    // return a field of blanks and not an empty string.
    EXPECT_EQ(f.formatDate(kDecember15, 0, "dma", "CAT"), std::string(10, ' '));
    EXPECT_EQ(f.formatDate(kDecember15, 1, "dma", "CAT"), std::string(11, ' '));
    EXPECT_EQ(f.formatDate(kDecember15, 2, "dma", "CAT"), "");
    EXPECT_EQ(f.formatDate(kDecember15, -1, "dma", "CAT"), "2004-12-15");
  }
  {
    DateFormatter f = formatter("DatOrdre=AD\r\n");
    // The month is asked for but missing from the order, so it is dropped along with its separator
    // while the width stays at 10.
    EXPECT_EQ(f.formatDate(kDecember15, 0, "dma", "CAT"), "2004/15   ");
    EXPECT_EQ(f.formatDate(kDecember15, 2, "dma", "CAT"), "2004 del 15");
  }
  {
    DateFormatter f = formatter("DatOrdre=M\r\n");
    EXPECT_EQ(f.formatDate(kDecember15, 2, "dma", "SPA"), "diciembre");
  }
  {
    // A blank letter in the components does not bring in a blank order letter.
    DateFormatter f = formatter("DatOrdre=D M\r\n");
    // The width is 2 for the day, 2 for the month and 1 for each component letter after the first,
    // the blank included: 2 + 2 + 2 = 6, one more than "15/12" fills.
    EXPECT_EQ(f.formatDate(kDecember15, 0, "d m", "CAT"), "15/12 ");
  }
}

TEST_F(DateFormatTest, ComponentsChooseWhatIsWrittenAndTheWidth) {
  DateFormatter f = formatter();
  // Each component adds its own digits, and the letters after the first add one separator each:
  // "dm" gives 2 + 2 + 1 = 5, "a" gives 4 and "dma" gives 8 + 2 = 10.
  EXPECT_EQ(f.formatDate(kDecember15, 0, "dm", "CAT"), "15/12");
  EXPECT_EQ(f.formatDate(kApril5, 0, "dm", "CAT"), "5/4  ");
  EXPECT_EQ(f.formatDate(kDecember15, 1, "DM", "CAT"), "15/des");
  EXPECT_EQ(f.formatDate(kDecember15, 2, "dm", "CAT"), "15 de desembre");
  EXPECT_EQ(f.formatDate(kDecember15, -1, "dm", "CAT"), "2004-12-15");
  EXPECT_EQ(f.formatDate(kDecember15, 0, "a", "CAT"), "2004");
  EXPECT_EQ(f.formatDate(kDecember15, 2, "ma", "CAT"), "desembre del 2004");
  // Extra letters only widen the field; a width too small cuts the text.
  EXPECT_EQ(f.formatDate(kDecember15, 0, "d-m-a", "CAT"), "15/12/2004  ");
  // No letter names a part, so only the two separator places remain, as blanks.
  EXPECT_EQ(f.formatDate(kDecember15, 0, "xyz", "CAT"), "  ");
  EXPECT_EQ(f.formatDate(kDecember15, 0, "", "CAT"), "");
}

TEST_F(DateFormatTest, ZeroAndShortDates) {
  DateFormatter f = formatter();
  const std::string zero = packDigits("00000000");
  EXPECT_EQ(f.formatDate(zero, -1, "dma", "CAT"), "0000-00-00");
  EXPECT_EQ(f.formatDate(zero, 0, "dma", "CAT"), std::string(10, ' '));
  EXPECT_EQ(f.formatDate(zero, 1, "dma", "CAT"), std::string(11, ' '));
  EXPECT_EQ(f.formatDate(zero, 2, "dma", "CAT"), "");
  // A zero month and day write nothing even when the year is set.
  EXPECT_EQ(f.formatDate(packDigits("20040000"), 2, "dma", "CAT"), "");
  // Missing bytes read as zeros.
  EXPECT_EQ(f.formatDate("", -1, "dma", "CAT"), "0000-00-00");
  EXPECT_EQ(f.formatDate("", 0, "dma", "CAT"), std::string(10, ' '));
  EXPECT_EQ(f.formatDate(packDigits("20"), -1, "dma", "CAT"), "0020-00-00");
  EXPECT_EQ(f.formatDate(packDigits("200412"), -1, "dma", "CAT"), "2004-12-00");
  // A day of zero is still written, as "0", when the month is set; the date counts as blank only
  // when both are zero.
  EXPECT_EQ(f.formatDate(packDigits("200412"), 0, "dma", "CAT"), "0/12/2004 ");
  // Bytes past the fourth are ignored; the high bit never matters.
  EXPECT_EQ(f.formatDate(packDigits("2004121599"), 0, "dma", "CAT"), "15/12/2004");
  EXPECT_EQ(f.formatDate("\x14\x04\x0C\x0F", 0, "dma", "CAT"), "15/12/2004");
}

TEST_F(DateFormatTest, MonthOutsideTheYearHasNoName) {
  DateFormatter f = formatter();
  const std::string month13 = packDigits("20041305");
  EXPECT_EQ(f.formatDate(month13, -1, "dma", "CAT"), "2004-13-05");
  EXPECT_EQ(f.formatDate(month13, 0, "dma", "CAT"), "5/13/2004 ");
  // The empty name leaves its separators in place: "5//2004" is 7 characters, padded to 11. Style
  // 2 likewise keeps both articles around the gap.
  EXPECT_EQ(f.formatDate(month13, 1, "dma", "CAT"), "5//2004    ");
  EXPECT_EQ(f.formatDate(month13, 2, "dma", "CAT"), "5 de  del 2004");
  EXPECT_EQ(f.formatDate(packDigits("20040005"), 2, "dma", "SPA"), "5 de  de 2004");
}

TEST_F(DateFormatTest, SettingsAreReadOnceForARun) {
  DateFormatter f = formatter("DatCaracter=.\r\n");
  // Style -1 uses no setting, so a formatter that put off reading the file until it needed it
  // would pick up the rewritten one and fail the next check.
  EXPECT_EQ(f.formatDate(kDecember15, -1, "dma", "CAT"), "2004-12-15");  // the first call
  rewriteSettings("DatCaracter=-\r\nDatOrdre=AMD\r\n");
  EXPECT_EQ(f.formatDate(kDecember15, 0, "dma", "CAT"), "15.12.2004");
  // A new formatter, as a new run would have, sees the new settings.
  DateFormatter next(readDateSettings(root_.systemPath() + "Tumo.ini"));
  EXPECT_EQ(next.formatDate(kDecember15, 0, "dma", "CAT"), "2004-12-15");
}

}  // namespace
}  // namespace qor
