/*
 * Runs importCsv on short CSV texts in a temporary folder and checks what comes of each: the
 * messages, the raw bytes of the output, and the values DataSource reads back from it. Every test
 * but the last goes through import(), which reads a written file once in each ReadMode, or checks
 * that a refused input left no new file behind. messagesOf() turns each message into one string,
 * so that a test can compare just its start. Literals are broken after a hex escape when a hex
 * digit follows, because the escape would otherwise take that digit in.
 */
#include "convert/csv_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "merge/data_source.h"
#include "testing/faults.h"
#include "testing/installation.h"

namespace qor {
namespace {

using testing::folderEntries;
using testing::readFile;
using testing::TempFolder;
using testing::writeFile;
using Rows = std::vector<std::vector<std::string>>;

// The header names and each record's values (lines joined by CR LF), as the merge program's
// own reader gives them in `mode`.
Rows readDataSource(const std::string& path, ReadMode mode) {
  // The reader is driven in a fixed order, the same as in addAmountWords: open, count the header
  // fields, read the header, then the records one at a time.
  DataSource source;
  // EXPECT rather than ASSERT, because ASSERT macros return without a value and this function
  // returns rows.
  EXPECT_TRUE(source.open(path));
  source.countHeaderFields();
  source.readHeader(mode);
  // The names are row 0, so the first data record is at index 1 in what the tests look at.
  Rows rows = {source.fieldNames()};
  MergeRecord record;
  while (source.readRecord(mode, &record)) {
    EXPECT_TRUE(record.complete);
    std::vector<std::string> values;
    for (const MergeField& field : record.fields) values.push_back(joinedValue(field));
    rows.push_back(values);
  }
  return rows;
}

// What one import left, copied out because the folder is local to import(). Both Rows stay empty
// unless result.written is true, so a test has to assert that before it indexes them.
struct Imported {
  CsvImportResult result;
  std::string output;  // the bytes written, empty when none
  Rows letters;        // read back by the letter run
  Rows labels;         // and by the label run
};

Imported import(const std::string& csv, CsvImportOptions options = {}) {
  TempFolder folder;
  writeFile(folder.path() + "in.csv", csv);
  Imported imported;
  imported.result = importCsv(folder.path() + "in.csv", folder.path() + "out.txt", options);
  if (imported.result.written) {
    imported.output = readFile(folder.path() + "out.txt");
    // Both modes read the same file, whichever one options.mode asked the importer to write for;
    // the test picks the reading it cares about.
    imported.letters = readDataSource(folder.path() + "out.txt", ReadMode::kLetter);
    imported.labels = readDataSource(folder.path() + "out.txt", ReadMode::kLabel);
  } else {
    // A refused import must leave neither an output nor a half-written helper file, so the whole
    // folder is listed instead of testing for out.txt alone.
    EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{"in.csv"});
  }
  return imported;
}

// "ROW:COLUMN warning|error text" for each message.
std::vector<std::string> messagesOf(const CsvImportResult& result) {
  // shown() keeps at most 20 input errors and 20 warnings, so the length of this list equals the
  // number of messages only below those limits.
  std::vector<std::string> out;
  for (const Problem& m : result.messages.shown()) {
    out.push_back(std::to_string(m.line) + ":" + std::to_string(m.column) +
                  (m.severity == Severity::kWarning ? " warning " : " error ") + m.message);
  }
  return out;
}

TEST(CsvImportTest, ValuesComeBackThroughTheMergeProgramsReader) {
  // The same table as spreadsheets write it in different habits; every one must read back as
  // `expected` (code page 850, line breaks in a value as CR LF).
  const Rows expected = {
      {"NOM", "ADRECA", "NOTA"},
      {"Llu\xA1"
       "s Pe\xA4"
       "a",
       "C/ Major, 1\r\n08001 Barcelona", "diu \"hola\""},
      {"  0042", "", "a;b,c"},
      {"\x80"
       "a",
       "x\r\n\r\ny", "tres"},
  };
  struct Case {
    const char* name;
    std::string csv;
    CsvImportOptions options;
  };
  CsvImportOptions windows1252Tabs;
  windows1252Tabs.delimiter = '\t';
  windows1252Tabs.encoding = InputEncoding::kWindows1252;
  // The cases differ in more than encoding and delimiter. The break inside the last record's
  // second value is LF LF, then CR LF CR LF, then CR CR LF, and each must count as two line
  // breaks. The second case also ends without a line break after "tres", and the quoted "a;b,c"
  // holds both candidate delimiters.
  Case cases[] = {
      {"UTF-8 with BOM, CR LF, commas",
       "\xEF\xBB\xBFNOM,ADRECA,NOTA\r\n"
       "Llu\xC3\xADs Pe\xC3\xB1"
       "a,\"C/ Major, 1\r\n08001 Barcelona\",\"diu \"\"hola\"\"\"\r\n"
       "  0042,,\"a;b,c\"\r\n"
       "\xC3\x87"
       "a,\"x\n\ny\",tres\r\n",
       {}},
      {"UTF-8, LF, semicolons found",
       "NOM;ADRECA;NOTA\n"
       "Llu\xC3\xADs Pe\xC3\xB1"
       "a;\"C/ Major, 1\n08001 Barcelona\";\"diu \"\"hola\"\"\"\n"
       "  0042;;\"a;b,c\"\n"
       "\xC3\x87"
       "a;\"x\r\n\r\ny\";tres",
       {}},
      {"windows-1252, tabs given",
       "NOM\tADRECA\tNOTA\r\n"
       "Llu\xEDs Pe\xF1"
       "a\t\"C/ Major, 1\r\n08001 Barcelona\"\t\"diu \"\"hola\"\"\"\r\n"
       "  0042\t\t\"a;b,c\"\r\n"
       "\xC7"
       "a\t\"x\r\r\ny\"\ttres\r\n",
       windows1252Tabs},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Imported imported = import(c.csv, c.options);
    // Stops the test at the first case that is refused, with its messages printed; the comparisons
    // below would only repeat the failure with empty rows.
    ASSERT_TRUE(imported.result.written) << ::testing::PrintToString(messagesOf(imported.result));
    // Three data records: the header row is not counted.
    EXPECT_EQ(imported.result.rows, 3);
    EXPECT_EQ(imported.letters, expected);
    EXPECT_EQ(imported.labels, expected);
  }
}

TEST(CsvImportTest, WritesTheRecordFormatWithShortRowsFilled) {
  const Imported imported = import("A,B,C\nx\n\"1\n2\",,3\n");
  ASSERT_TRUE(imported.result.written);
  EXPECT_EQ(imported.output, "+A\r\n+B\r\n*C\r\n+x\r\n+\r\n*\r\n-1\r\n+2\r\n+\r\n*3\r\n");
  EXPECT_EQ(imported.result.delimiter, ',');
}

TEST(CsvImportTest, MapRenamesColumnsAndLabelsSayWhatIsMissing) {
  CsvImportOptions options;
  options.mode = ReadMode::kLabel;
  // Each pair is the field name to write, then the column of the CSV that gets it.
  options.renames = {{"DES1", "Nom"},
                     {"DES2",
                      "Adre\xC3\xA7"
                      "a"},
                     {"des0", "Codi"}};
  const Imported imported = import(
      "Codi,Nom,Adre\xC3\xA7"
      "a,Altres\nC1,Anna,Riera 1,x\n",
      options);
  ASSERT_TRUE(imported.result.written);
  // The order is that of the columns in the file, not of the renames. Names are written in the
  // case given ("des0"), and a column without a rename keeps its own name.
  EXPECT_EQ(imported.labels[0], (std::vector<std::string>{"des0", "DES1", "DES2", "Altres"}));
  ASSERT_EQ(messagesOf(imported.result).size(), 1u);
  // Column 0, since a missing field belongs to no column. Only the start of the text is compared,
  // so the rest of the list may change.
  EXPECT_EQ(messagesOf(imported.result)[0].substr(0, 28), "1:0 warning no field DES3, D");

  // Letters warn of names no reference can reach, and write them all the same.
  const Imported letters = import("NOM,E-mail\nAnna,a@b.cat\n");
  ASSERT_TRUE(letters.result.written);
  ASSERT_EQ(messagesOf(letters.result).size(), 1u);
  EXPECT_EQ(messagesOf(letters.result)[0].substr(0, 48),
            "1:2 warning a template cannot refer to the field");
}

TEST(CsvImportTest, BadInputIsReportedByRowAndColumnAndNothingIsWritten) {
  struct Case {
    std::string csv;
    CsvImportOptions options;
    std::string first;  // the first message: "ROW:COLUMN error" and the start of its text
  };
  // Each of these options differs from the default in one member, so a case that uses it shows the
  // effect of that member alone.
  CsvImportOptions labels;
  labels.mode = ReadMode::kLabel;
  CsvImportOptions transliterate;
  transliterate.transliterate = true;
  CsvImportOptions latin1;
  latin1.encoding = InputEncoding::kLatin1;
  CsvImportOptions missingColumn;
  missingColumn.renames = {{"DESMAIL", "E-mail"}};
  // Rows and columns count from 1 with the header as row 1, and column 0 means the message
  // concerns no single column. A character number counts within the value: in "caf\xE9" the bad
  // byte is character 4. The second case shows that transliteration still refuses a character with
  // no close form.
  const Case cases[] = {
      {"A,B\nx,\xE2\x82\xAC 5\n", {}, "2:2 error \"\xE2\x82\xAC\" (character 1) has no form"},
      {"A,B\nx,\xE2\x98\xBA\n", transliterate, "2:2 error \"\xE2\x98\xBA\""},
      {"A,B\nx,y,z\n", {}, "2:3 error the row has 3 fields and the first row names 2"},
      {"A,Nom,nom\n", {}, "1:3 error column 3 is named \"nom\" like column 2"},
      {"A,,B\n", {}, "1:2 error column 2 has no name"},
      {"A,B\nx,\"a\x1A"
       "b\"\n",
       {},
       "2:2 error the value holds the character U+001A"},
      {"A,B\nx,a\tb\n", {}, "2:2 error the value holds the control character U+0009"},
      {"A,B\nx,\"1\xC2\xA0"
       "000\"\n",
       {},
       "2:2 error the value holds a no-break space"},
      {"A,B\nx,caf\xE9\n", {}, "2:2 error character 4 is not UTF-8"},
      {"A,B\nx,\"open\n", {}, "2:2 error the field's quotes do not pair up"},
      {"A,B\n\"x\"y,z\n", {}, "2:1 error the field's quotes do not pair up"},
      {"A,B\n", missingColumn, "1:0 error no column is named \"E-mail\""},
      {"", {}, "1:1 error the file has no rows"},
      {"\xEF\xBB\xBF"
       "A\n",
       latin1, "1:1 error the file starts with a UTF-8 byte-order mark"},
      {"\"A\nB\",C\n", labels, "1:1 error a column name cannot hold a line break"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.csv);
    const Imported imported = import(c.csv, c.options);
    EXPECT_FALSE(imported.result.written);
    // The files themselves could be read; only their content is at fault. finishRecords turns this
    // difference into exit status 1 instead of 2.
    EXPECT_FALSE(imported.result.inputFailed);
    const std::vector<std::string> messages = messagesOf(imported.result);
    ASSERT_FALSE(messages.empty());
    // Only the first message is compared, and only as far as the expected text goes; a case may
    // give further messages.
    EXPECT_EQ(messages[0].substr(0, c.first.size()), c.first);
  }
}

// Names are checked for twins in one pass: 200,000 columns used to take over a minute.
TEST(CsvImportTest, TwinNamesAmongManyColumnsAreFoundInOnePass) {
  std::string header;
  // Names run from C0 to C199999, so C7 is column 8, and the "c7" added after the last comma is
  // column 200001. The two differ in case, which must not keep them apart.
  for (int i = 0; i < 200000; ++i) header += "C" + std::to_string(i) + ",";
  const Imported imported = import(header + "c7,x\n", {});
  EXPECT_FALSE(imported.result.written);
  const std::vector<std::string> messages = messagesOf(imported.result);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].find("1:200001 error column 200001 is named \"c7\" like column 8;"), 0u)
      << messages[0];
}

TEST(CsvImportTest, TransliterationWritesTheClosestCharacterWithAWarning) {
  CsvImportOptions options;
  options.transliterate = true;
  const Imported imported = import(
      "A,B\n\xE2\x80\x9C"
      "x\xE2\x80\x9D,\"1\xC2\xA0"
      "000 \xE2\x82\xAC\"\n",
      options);
  ASSERT_TRUE(imported.result.written);
  EXPECT_EQ(imported.letters[1], (std::vector<std::string>{"\"x\"", "1 000 EUR"}));
  const std::vector<std::string> messages = messagesOf(imported.result);
  // Two warnings for the quotation marks of column 1 and two for column 2. The one for the
  // no-break space comes last, after that of the euro sign, although the space stands first in the
  // value.
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[0],
            "2:1 warning \"\xE2\x80\x9C\" is written as \"\"\", the closest "
            "character code page 850 has");
  EXPECT_EQ(messages[3].substr(0, 16), "2:2 warning a no");

  // Labels keep the no-break space, which their lines carry.
  options.mode = ReadMode::kLabel;
  const Imported labels = import(
      "A\n1\xC2\xA0"
      "000\n",
      options);
  ASSERT_TRUE(labels.result.written);
  // 0xFF is the no-break space of code page 850.
  EXPECT_EQ(labels.labels[1][0],
            "1\xFF"
            "000");
  // Other warnings are allowed here, such as one about fields the labels look for and this header
  // lacks.
  EXPECT_TRUE(messagesOf(labels.result).empty() ||
              messagesOf(labels.result)[0].find("no-break") == std::string::npos);
}

// A value of many no-break spaces, on lines of its own: each becomes a blank, with a warning,
// and a fault after the last of them is still found.
TEST(CsvImportTest, TransliterationBlanksEveryNoBreakSpaceOfALongValue) {
  CsvImportOptions options;
  options.transliterate = true;
  const int kSpaces = 50000;
  std::string value, expected;
  for (int i = 0; i < kSpaces; ++i) {
    // Alternates "a" plus a space with a space alone, so the spaces stand in pairs: each pair of
    // turns adds one "a" and two no-break spaces.
    value += i % 2 == 0 ? "a\xC2\xA0" : "\xC2\xA0";
    expected += i % 2 == 0 ? "a " : " ";
  }
  const Imported imported = import("A,B\nx,\"" + value + "\n" + value + "\"\n", options);
  ASSERT_TRUE(imported.result.written);
  EXPECT_EQ(imported.output, "+A\r\n*B\r\n+x\r\n-" + expected + "\r\n*" + expected + "\r\n");
  // The value holds the text twice, on two lines, hence 100,000 warnings. They are all counted
  // though only the first 20 are kept.
  EXPECT_EQ(imported.result.messages.warningCount(), 2 * kSpaces);

  // The control character follows the last space, so the check has to go on to the end of the
  // value to find it.
  const Imported faulty = import("A\n\"" + value + "\x01\"\n", options);
  EXPECT_FALSE(faulty.result.written);
  EXPECT_EQ(faulty.result.messages.errorCount(), 1);
}

TEST(CsvImportTest, AFailedImportLeavesTheOldOutputAsItWas) {
  TempFolder folder;
  // The first record is good and the second has a field too many, so the fault turns up after a
  // record that could have been written. import() is not used because it expects in.csv to be
  // alone in the folder.
  writeFile(folder.path() + "in.csv", "A,B\nx,y\nx,y,z\n");
  writeFile(folder.path() + "out.txt", "old");
  const CsvImportResult result =
      importCsv(folder.path() + "in.csv", folder.path() + "out.txt", CsvImportOptions());
  EXPECT_FALSE(result.written);
  EXPECT_EQ(readFile(folder.path() + "out.txt"), "old");
  EXPECT_EQ(folderEntries(folder.path()), (std::vector<std::string>{"in.csv", "out.txt"}));
}

}  // namespace
}  // namespace qor
