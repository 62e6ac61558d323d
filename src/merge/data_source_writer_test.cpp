/*
 * Checks the writer by a round trip: records are written to a string, saved to a temporary file
 * and read back through DataSource in both modes. The start of the output is also compared byte
 * for byte. The line check is tested apart from the writer, on a table of single lines.
 */
#include "merge/data_source_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "merge/data_source.h"
#include "testing/installation.h"

namespace qor {
namespace {

using testing::TempFolder;
using testing::writeFile;

// What DataSource reads back from `bytes` in `mode`: the header names, then each record's
// values joined as the label run joins them.
std::vector<std::vector<std::string>> readBack(const std::string& bytes, ReadMode mode) {
  TempFolder folder;
  writeFile(folder.path() + "data.txt", bytes);
  DataSource source;
  EXPECT_TRUE(source.open(folder.path() + "data.txt"));
  source.countHeaderFields();
  source.readHeader(mode);
  // The header names take slot 0, so record i of the input lies at i + 1.
  std::vector<std::vector<std::string>> all = {source.fieldNames()};
  MergeRecord record;
  while (source.readRecord(mode, &record)) {
    // A record without its closing "*" line fails here, but its values are still collected for the
    // caller's comparison.
    EXPECT_TRUE(record.complete);
    std::vector<std::string> values;
    for (const MergeField& field : record.fields) values.push_back(joinedValue(field));
    all.push_back(values);
  }
  return all;
}

TEST(DataSourceWriterTest, WritesRecordsBothRunsReadBack) {
  const std::vector<std::string> names = {"NOM",
                                          "Adre\x87"
                                          "a",
                                          "DES2"};
  // No value holds byte 255, which letter mode treats specially, so one set of bytes serves both
  // modes.
  const std::vector<std::vector<std::string>> records = {
      {"Marta Vila", "C/ Major, 1\r\n08001 Barcelona", "x"},
      {"", "", ""},                         // empty fields
      {"a\r\n\r\nb", " blanks ", "@#+-*"},  // an empty middle line; markers as content
      {"\r\n", "z", "\x82\xA0"},            // a value that is only a line break
  };
  std::string bytes;
  DataSourceWriter writer(&bytes);
  writer.writeHeader(names);
  for (const auto& values : records) writer.writeRecord(values);

  // A round trip alone would miss an error that writer and reader share, so the exact bytes are
  // pinned too: the two-line address must give a "-" line, then a "+" line.
  const std::string start =
      "+NOM\r\n+Adre\x87"
      "a\r\n*DES2\r\n"
      "+Marta Vila\r\n-C/ Major, 1\r\n+08001 Barcelona\r\n*x\r\n";
  EXPECT_EQ(bytes.substr(0, start.size()), start);
  for (ReadMode mode : {ReadMode::kLetter, ReadMode::kLabel}) {
    const auto all = readBack(bytes, mode);
    // This must stop the test on a mismatch, since the loop below indexes all[i + 1].
    ASSERT_EQ(all.size(), records.size() + 1);
    EXPECT_EQ(all[0], names);
    for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(all[i + 1], records[i]) << i;
  }
}

TEST(DataSourceWriterTest, CheckLineFindsWhatTheReaderWouldNotGiveBack) {
  struct Case {
    std::string line;
    ReadMode mode;
    LineProblem problem;
    size_t offset;
  };
  // A hex escape takes in every hex digit after it, so literals are split where the next character
  // could be one, as in "\x1A" before "b". The zero byte needs the explicit length 3, or the
  // string would end at "a".
  const Case cases[] = {
      {"Girona, 17001 \x82", ReadMode::kLetter, LineProblem::kNone, 0},
      {"a\x1A"
       "b",
       ReadMode::kLabel, LineProblem::kEndOfData, 1},
      {"ab\r", ReadMode::kLabel, LineProblem::kLineEnd, 2},
      {"\n", ReadMode::kLetter, LineProblem::kLineEnd, 0},
      {"a\tb", ReadMode::kLabel, LineProblem::kControl, 1},
      {"\x7F"
       "NOM",
       ReadMode::kLetter, LineProblem::kControl, 0},
      {std::string("a\0b", 3), ReadMode::kLetter, LineProblem::kControl, 1},
      {"1\xFF"
       "000",
       ReadMode::kLetter, LineProblem::kMarkerByte, 1},
      {"1\xFF"
       "000",
       ReadMode::kLabel, LineProblem::kNone, 0},
  };
  for (const Case& c : cases) {
    const LineCheck check = checkLine(c.line, c.mode);
    EXPECT_EQ(check.problem, c.problem) << c.line;
    if (c.problem != LineProblem::kNone) {
      EXPECT_EQ(check.offset, c.offset) << c.line;
    }
  }
}

}  // namespace
}  // namespace qor
