#include "merge/merge_tmp_writer.h"

#include <gtest/gtest.h>

#include "testing/installation.h"

namespace qor {
namespace {

MergeField field(const std::string& name, std::vector<std::string> lines, bool ended = true) {
  MergeField f;
  f.name = name;
  f.lines = std::move(lines);
  f.ended = ended;
  return f;
}

TEST(MergeTmpWriterTest, EveryRecordHasExactlyItsOwnEntries) {
  // Records longer and shorter in turn: each one's entries and nothing of the one before, and
  // the file, once closed, holds the last one as a freshly created file would.
  testing::TempFolder dir;
  const std::string path = dir.path() + "merge.tmp";
  Letterhead letterhead;
  letterhead[0] = "Gestoria";
  const IssueDateForms dates = {"15/10/2024", "15/oct/2024", "15 d'octubre del 2024", "a", "b"};
  MergeTmpWriter writer;
  std::string expected;
  for (size_t size : {5000, 3, 80000, 0, 40}) {
    writer.create(path);
    writer.writeField(field("NOM", {std::string(size, 'x')}));
    writer.writeField(field("ADRECA", {"C. Major, 1", "Escala B"}));
    writer.writeClosing(letterhead, dates);
    ASSERT_TRUE(writer.intact());
    expected = "\x7fNOM\r\n" + std::string(size, 'x') +
               "\xff\r\n\x7f"
               "ADRECA\r\nC. Major, 1\r\nEscala B\xff\r\n\x7fMEM1\r\nGestoria\xff\r\n";
    for (int i = 2; i <= 8; ++i) expected += "\x7fMEM" + std::to_string(i) + "\r\n\xff\r\n";
    expected +=
        "\x7f"
        "FEC0\r\n15/10/2024\xff\r\n\x7f"
        "FEC1\r\n15/oct/2024\xff\r\n\x7f"
        "FECHA\r\n15 d'octubre del 2024\xff\r\n\x7f"
        "FEC3\r\na\xff\r\n\x7f"
        "FEC4\r\nb\xff\r\n";
    EXPECT_EQ(writer.bytes(), expected) << size;
  }
  writer.close();
  EXPECT_EQ(testing::readFile(path), expected);
  // A record cut off by the end of the data: its fields only, the last without its end.
  writer.create(path);
  writer.writeField(field("NOM", {"a", "b"}, false));
  writer.close();
  EXPECT_EQ(testing::readFile(path), "\x7fNOM\r\na\r\nb\r\n");
}

// A value line that began with byte 127 would be read as a name line: that byte becomes a blank
// there, in a field as in the letterhead; anywhere else it stays.
TEST(MergeTmpWriterTest, AValueLineNeverBeginsWithByte127) {
  testing::TempFolder dir;
  MergeTmpWriter writer;
  writer.create(dir.path() + "merge.tmp");
  writer.writeField(field("OBS", {"\x7fMEM1", "a\x7f", "\x7f"}));
  Letterhead letterhead;
  letterhead[0] =
      "\x7f"
      "FEC0";
  writer.writeClosing(letterhead, IssueDateForms{});
  const std::string& bytes = writer.bytes();
  EXPECT_EQ(bytes.substr(0, bytes.find("\x7fMEM2")),
            "\x7fOBS\r\n MEM1\r\na\x7f\r\n \xff\r\n\x7fMEM1\r\n FEC0\xff\r\n");
  writer.close();
}

// A record put together at once gives the bytes of its entries written one by one, and the lines
// that splitLines finds in them: over values with a lone LF, byte 127 first or within, byte 255,
// empty lines, a field of no lines, one cut off by the end of the data, and none at all.
TEST(MergeTmpWriterTest, ARecordPutTogetherAtOnceIsItsEntriesAndTheirLines) {
  Letterhead letterhead;
  letterhead[0] = "Gestoria\nVila";
  letterhead[3] = "\x7f" "MEM4";
  const std::string closing = MergeTmpWriter::closingEntries(
      letterhead, IssueDateForms{"15/10/2024", "\n", "", "a\xff" "b", "\x7f"});
  LineSpans closingLines;
  splitLines(closing, &closingLines);
  const std::vector<std::vector<MergeField>> records = {
      {field("NOM", {"Anna"}), field("ADRECA", {"C. Major, 1", "", "\nEscala B\n"}),
       field("OBS", {"\x7fMEM1", "a\x7f", "\xff", "\x7f"}), field("BUIT", {}),
       field("", {""})},
      {field("NOM", {"Pere", "cut"}, false)},
      {}};
  for (const bool closed : {true, false}) {
    for (const std::vector<MergeField>& fields : records) {
      std::string expected;
      for (const MergeField& f : fields) MergeTmpWriter::appendField(f, &expected);
      if (closed) expected += closing;
      std::string bytes = "left from the record before\r\n";
      LineSpans lines = {{0, 4}};
      MergeTmpWriter::putRecord(fields, closed ? closing : "", closed ? closingLines : LineSpans(),
                                &bytes, &lines);
      EXPECT_EQ(bytes, expected);
      LineSpans split;
      splitLines(bytes, &split);
      EXPECT_EQ(lines, split) << expected;
    }
  }
}

TEST(MergeTmpWriterTest, AFileThatCannotBeCreatedIsNotIntact) {
  testing::TempFolder dir;
  MergeTmpWriter writer;
  writer.create(dir.path() + "missing/merge.tmp");
  writer.writeField(field("NOM", {"a"}));
  EXPECT_FALSE(writer.intact());
  writer.close();
  EXPECT_FALSE(testing::fileIsThere(dir.path() + "missing"));
}

}  // namespace
}  // namespace qor
