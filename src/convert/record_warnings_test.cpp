/*
 * Runs small CSV texts through importCsv and compares the messages that come back, so the warnings
 * are tested together with the parsing that feeds them. importMessages writes the text to a
 * temporary folder, imports it and flattens each message to one string. One test expects exactly
 * one finding per text, first as a warning and then as an error; the other expects silence even in
 * strict mode.
 */
#include "convert/record_warnings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/csv_import.h"
#include "testing/installation.h"

namespace qor {
namespace {

using testing::TempFolder;
using testing::writeFile;

// "ROW:COLUMN warning|error text" for each message of importing `csv`.
std::vector<std::string> importMessages(const std::string& csv, ReadMode mode, bool strict,
                                        bool* written) {
  TempFolder folder;
  writeFile(folder.path() + "in.csv", csv);
  CsvImportOptions options;
  options.mode = mode;
  options.strict = strict;
  const CsvImportResult result =
      importCsv(folder.path() + "in.csv", folder.path() + "out.txt", options);
  *written = result.written;
  // Position and severity go into the string, so a single prefix comparison checks them with the
  // text.
  std::vector<std::string> out;
  for (const Problem& m : result.messages.shown()) {
    out.push_back(std::to_string(m.line) + ":" + std::to_string(m.column) +
                  (m.severity == Severity::kWarning ? " warning " : " error ") + m.message);
  }
  return out;
}

// Each of these the merge program reads without complaint and then prints wrong or not at all:
// one small CSV for each, a warning at its row and column, an error with --strict.
TEST(RecordWarningsTest, EachIsAWarningAtItsRowAndColumnAndAnErrorWhenStrict) {
  struct Case {
    const char* name;
    ReadMode mode;
    std::string csv;
    std::string message;  // the start of the one message
  };
  // Each text breaks one rule only, as the loop demands exactly one message. The header counts as
  // row 1, so the empty DESLANG of the second data row is at 3:2.
  const Case cases[] = {
      {"an empty DESLANG", ReadMode::kLetter, "NOM;DESLANG\r\nAnna;CAT\r\nJoan;\r\n",
       "3:2 warning DESLANG is empty: the merge prints no letter for this recipient"},
      {"a DESLANG in small letters", ReadMode::kLetter, "NOM;DESLANG\r\nAnna;spa\r\n",
       "2:2 warning DESLANG \"spa\" is none of CAT, GLG, OCI, SPA: the merge prints no letter"},
      {"a DESLANG of two letters", ReadMode::kLetter, "DESLANG,NOM\nES,Anna\n",
       "2:1 warning DESLANG \"ES\" is none of CAT, GLG, OCI, SPA"},
      {"a language column the run does not read", ReadMode::kLetter, "NOM;Idioma\r\nAnna;CAT\r\n",
       "1:2 warning the column \"Idioma\" is a plain field for the merge"},
      {"a DESMAIL that is no address", ReadMode::kLetter, "NOM;DESMAIL\r\nAnna;anna@\r\n",
       "2:2 warning DESMAIL \"anna@\" is not a plausible mail address: the print program prints"},
      {"two addresses in one DESMAIL", ReadMode::kLetter,
       "NOM;DESMAIL\r\nAnna;a@b.cat, c@d.cat\r\n",
       "2:2 warning DESMAIL \"a@b.cat, c@d.cat\" is not a plausible mail address"},
      {"a row shorter than the header", ReadMode::kLetter,
       "DES0;NOM;IMPORT\r\nF1;Anna;12\r\nF2\r\n",
       "3:2 warning the row has 1 of the 3 cells the first row names: NOM, IMPORT print nothing"},
      {"a label row shorter than the header", ReadMode::kLabel,
       "DES0;DES1;DES2;DES3;DES4\r\nAnna;Major 1;08001;Barcelona\r\n",
       "2:5 warning the row has 4 of the 5 cells the first row names: DES4 leave their label"},
      {"a label line with line breaks", ReadMode::kLabel,
       "DES0;DES1;DES2;DES3;DES4\r\nAnna;\"Major 1\nPis 2\";08001;Barcelona;\r\n",
       "2:2 warning the value of the label line DES1 has line breaks: the label run writes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool written = false;
    const std::vector<std::string> warned = importMessages(c.csv, c.mode, false, &written);
    // A warning leaves the output written; under strict the same text must leave it unwritten.
    EXPECT_TRUE(written);
    // Has to stop the test on a wrong count, since warned[0] is read next.
    ASSERT_EQ(warned.size(), 1u) << (warned.empty() ? "none" : warned.back());
    // rfind from position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(warned[0].rfind(c.message, 0), 0u) << warned[0];

    const std::vector<std::string> refused = importMessages(c.csv, c.mode, true, &written);
    EXPECT_FALSE(written);
    ASSERT_EQ(refused.size(), 1u);
    std::string error = c.message;
    // The 9 is the length of " warning " with both blanks: "3:2 warning DESLANG" becomes "3:2
    // error DESLANG". The first match is the severity, as only the position precedes it.
    error.replace(error.find(" warning "), 9, " error ");
    EXPECT_EQ(refused[0].rfind(error, 0), 0u) << refused[0];
    EXPECT_NE(refused[0].find("(an error with --strict)"), std::string::npos);
  }
}

// Letters carry line breaks as fields of several lines, labels take a record's other fields
// as they are: neither is worth a word.
TEST(RecordWarningsTest, WhatTheMergePrintsRightGoesUnsaid) {
  bool written = false;
  // Strict mode would show any finding as an error. Joan's empty DESMAIL must pass, and so must an
  // address with letters beyond ASCII.
  EXPECT_EQ(importMessages("NOM;DESMAIL\r\nAnna;anna@exemple.cat\r\nJoan;\r\n"
                           "J\xc3\xb2rdi;j\xc3\xb2rdi@p\xc3\xa0gina.cat\r\n",
                           ReadMode::kLetter, true, &written),
            std::vector<std::string>{});
  // ADRECA may hold a line break, as check looks for breaks only in label mode.
  EXPECT_EQ(importMessages("NOM;ADRECA;DESLANG\r\nAnna;\"Major 1\nPis 2\";OCI\r\n",
                           ReadMode::kLetter, true, &written),
            std::vector<std::string>{});
  EXPECT_TRUE(written);
  // NOTA holds a line break but is no label field, and the Idioma header draws its warning only in
  // letter runs.
  EXPECT_EQ(importMessages("DES0;DES1;DES2;DES3;DES4;NOTA;Idioma\r\nA;B;C;D;E;\"x\ny\";\r\n",
                           ReadMode::kLabel, true, &written),
            std::vector<std::string>{});
  EXPECT_TRUE(written);
}

}  // namespace
}  // namespace qor
