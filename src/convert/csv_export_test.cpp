/*
 * Runs exportCsv on data source files and compares the CSV's bytes, the row count and the messages
 * with what each case expects. Two of the tests also pass the CSV through importCsv, so they hold
 * only while the two directions agree on delimiter, quoting and line breaks. Each test works in
 * its own TempFolder, and the inputs are small literals except for the demo's files. Where a later
 * check needs the output file, written is asserted first.
 */
#include "convert/csv_export.h"

#include <gtest/gtest.h>

#include <string>

#include "convert/csv_import.h"
#include "testing/installation.h"

namespace qor {
namespace {

using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

// The round trip works only because no value is changed on the way, so these files must hold no
// value that gets an apostrophe.
TEST(CsvExportTest, TheDemosDataSourcesComeBackByteForByte) {
  struct Case {
    const char* file;
    ReadMode mode;
    char delimiter;
  };
  const Case cases[] = {
      {"CLIENTS.TXT", ReadMode::kLetter, ','},
      {"CLIENTS.TXT", ReadMode::kLetter, ';'},
      {"ETIQUETES.TXT", ReadMode::kLabel, '\t'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.delimiter);
    TempFolder folder;
    const std::string source = std::string(QOR_SOURCE_DIR) + "/examples/demo/data/" + c.file;
    CsvExportOptions exportOptions;
    exportOptions.mode = c.mode;
    exportOptions.delimiter = c.delimiter;
    const CsvExportResult exported = exportCsv(source, folder.path() + "out.csv", exportOptions);
    ASSERT_TRUE(exported.written);
    // A value given an apostrophe would add a message here, and the byte comparison at the end
    // would fail as well.
    EXPECT_TRUE(exported.messages.shown().empty());
    CsvImportOptions importOptions;
    importOptions.mode = c.mode;  // the delimiter is found
    const CsvImportResult imported =
        importCsv(folder.path() + "out.csv", folder.path() + "back.txt", importOptions);
    ASSERT_TRUE(imported.written);
    // importOptions.delimiter stays 0, so this checks what findDelimiter counted in the exported
    // header row.
    EXPECT_EQ(imported.delimiter, c.delimiter);
    EXPECT_EQ(imported.rows, exported.rows);
    EXPECT_EQ(readFile(folder.path() + "back.txt"), readFile(source));
  }
}

TEST(CsvExportTest, WritesUtf8QuotingOnlyWhereNeeded) {
  TempFolder folder;
  // The literal is split after \x87 because a hex escape would take the following "a" as one more
  // digit. The third record's "-" line and "*" line are two lines of one field, which come out as
  // one cell with an LF inside.
  writeFile(folder.path() + "in.txt",
            "+NOM\r\n*NOTA\r\n"
            "+Pla\x87"
            "a, 1\r\n*diu \"si\"\r\n"
            "+ x\r\n-l\xA1nia 1\r\n*l\xA1nia 2\r\n"
            "+\r\n*\r\n"
            "+a\tb\r\n*\r\n"
            "+cut\r\n");
  const CsvExportResult result =
      exportCsv(folder.path() + "in.txt", folder.path() + "out.csv", CsvExportOptions());
  ASSERT_TRUE(result.written);
  // Five records begin after the header, but the loop in exportCsv breaks on the incomplete one
  // before counting it.
  EXPECT_EQ(result.rows, 4);
  EXPECT_EQ(readFile(folder.path() + "out.csv"),
            "NOM,NOTA\r\n"
            "\"Pla\xC3\xA7"
            "a, 1\",\"diu \"\"si\"\"\"\r\n"
            "\" x\",\"l\xC3\xADnia 1\nl\xC3\xADnia 2\"\r\n"
            ",\r\n"
            "a\tb,\r\n");
  // The tab an import would refuse, then the record cut off.
  ASSERT_EQ(result.messages.shown().size(), 2u);
  // Records are numbered with the header as 1, so the fourth data record is 5 and the one cut off
  // is 6.
  EXPECT_EQ(result.messages.shown()[0].line, 5);
  EXPECT_EQ(result.messages.shown()[0].column, 1);
  EXPECT_EQ(result.messages.shown()[1].line, 6);
  EXPECT_EQ(result.messages.shown()[1].severity, Severity::kWarning);

  // A record of one empty field keeps its row.
  writeFile(folder.path() + "one.txt", "*A\r\n*\r\n*b\r\n");
  ASSERT_TRUE(
      exportCsv(folder.path() + "one.txt", folder.path() + "one.csv", CsvExportOptions()).written);
  EXPECT_EQ(readFile(folder.path() + "one.csv"), "A\r\n\"\"\r\nb\r\n");
}

// Data sources are untrusted: a value a spreadsheet would run as a formula is made text with a
// leading apostrophe, and each cell changed is named. --exact keeps every byte, and the CSV then
// imports back to the very same data source.
TEST(CsvExportTest, FormulaCellsAreDefusedUnlessExactValuesAreAsked) {
  TempFolder folder;
  const std::string source =
      "+NOM\r\n+NOTA\r\n*=H\r\n"
      "+=1+1\r\n+-12,50\r\n*@SUM(A1)\r\n"
      "++34 93 123\r\n+-\r\n*-2+3\r\n"
      "+3\r\n+plain\r\n*+7.5\r\n";
  // The first byte of each line is the marker, so "++34 93 123" holds the value "+34 93 123", a
  // formula because of its blanks. "-" alone counts as one for want of digits, while "-12,50" has
  // digits and a single separator and stays a number.
  writeFile(folder.path() + "in.txt", source);
  const CsvExportResult defused =
      exportCsv(folder.path() + "in.txt", folder.path() + "out.csv", CsvExportOptions());
  ASSERT_TRUE(defused.written);
  EXPECT_EQ(readFile(folder.path() + "out.csv"),
            "NOM,NOTA,'=H\r\n"
            "'=1+1,\"-12,50\",'@SUM(A1)\r\n"
            "'+34 93 123,'-,'-2+3\r\n"
            "3,plain,+7.5\r\n");
  std::vector<std::string> cells;
  for (const Problem& m : defused.messages.shown()) {
    EXPECT_EQ(m.severity, Severity::kWarning);
    EXPECT_NE(m.message.find("--exact"), std::string::npos) << m.message;
    cells.push_back(std::to_string(m.line) + ":" + std::to_string(m.column));
  }
  // The numbers at 2:2 and 4:3 are absent, and the header's own cell 1:3 is named like the others.
  EXPECT_EQ(cells, (std::vector<std::string>{"1:3", "2:1", "2:3", "3:1", "3:2", "3:3"}));

  CsvExportOptions exact;
  exact.exactValues = true;
  const CsvExportResult kept = exportCsv(folder.path() + "in.txt", folder.path() + "exact.csv", exact);
  ASSERT_TRUE(kept.written);
  EXPECT_TRUE(kept.messages.shown().empty());
  EXPECT_EQ(readFile(folder.path() + "exact.csv"),
            "NOM,NOTA,=H\r\n=1+1,\"-12,50\",@SUM(A1)\r\n+34 93 123,-,-2+3\r\n3,plain,+7.5\r\n");
  // The name "=H" draws a warning in letter mode, as no template can refer to it, but a warning
  // does not stop the output.
  const CsvImportResult back =
      importCsv(folder.path() + "exact.csv", folder.path() + "back.txt", CsvImportOptions());
  ASSERT_TRUE(back.written);
  EXPECT_EQ(readFile(folder.path() + "back.txt"), source);

  // A tab or a CR first is a formula's start too.
  writeFile(folder.path() + "tab.txt", "+A\r\n*B\r\n+\tx\r\n*y\r\n");
  const CsvExportResult tab =
      exportCsv(folder.path() + "tab.txt", folder.path() + "tab.csv", CsvExportOptions());
  EXPECT_EQ(readFile(folder.path() + "tab.csv"), "A,B\r\n'\tx,y\r\n");
  // The tab may also be reported as a control byte, so every message is searched, not just the
  // first.
  bool named = false;
  for (const Problem& m : tab.messages.shown()) {
    named |= m.message.find("a tab") != std::string::npos;
  }
  EXPECT_TRUE(named);
}

TEST(CsvExportTest, AFileWithoutAHeaderIsAnError) {
  TempFolder folder;
  writeFile(folder.path() + "in.txt", "no markers\r\n");
  const CsvExportResult result =
      exportCsv(folder.path() + "in.txt", folder.path() + "out.csv", CsvExportOptions());
  EXPECT_FALSE(result.written);
  EXPECT_FALSE(result.inputFailed);
  // The header is checked before the output is opened, so a refused source leaves no file behind.
  EXPECT_FALSE(testing::fileIsThere(folder.path() + "out.csv"));
  const CsvExportResult missing =
      exportCsv(folder.path() + "none.txt", folder.path() + "out.csv", CsvExportOptions());
  EXPECT_TRUE(missing.inputFailed);
}

}  // namespace
}  // namespace qor
