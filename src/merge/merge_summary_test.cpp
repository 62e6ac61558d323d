#include "merge/merge_summary.h"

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

TEST(MergeSummaryFileTest, EveryRecordHasExactlyItsOwnEntries) {
  // Records longer and shorter in turn: each one's entries and nothing of the one before, and
  // the file, once closed, holds the last one as a freshly created file would.
  testing::TempFolder dir;
  const std::string path = dir.path() + "merge.tmp";
  Letterhead letterhead;
  letterhead[0] = "Gestoria";
  const IssueDateForms dates = {"15/10/2024", "15/oct/2024", "15 d'octubre del 2024", "a", "b"};
  MergeSummaryFile summary;
  std::string expected;
  for (size_t size : {5000, 3, 80000, 0, 40}) {
    summary.create(path);
    summary.writeField(field("NOM", {std::string(size, 'x')}));
    summary.writeField(field("ADRECA", {"C. Major, 1", "Escala B"}));
    summary.writeClosing(letterhead, dates);
    ASSERT_TRUE(summary.intact());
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
    EXPECT_EQ(summary.bytes(), expected) << size;
  }
  summary.close();
  EXPECT_EQ(testing::readFile(path), expected);
  // A record cut off by the end of the data: its fields only, the last without its end.
  summary.create(path);
  summary.writeField(field("NOM", {"a", "b"}, false));
  summary.close();
  EXPECT_EQ(testing::readFile(path), "\x7fNOM\r\na\r\nb\r\n");
}

// A value line that began with byte 127 would be read as a name line: that byte becomes a blank
// there, in a field as in the letterhead; anywhere else it stays.
TEST(MergeSummaryFileTest, AValueLineNeverBeginsWithByte127) {
  testing::TempFolder dir;
  MergeSummaryFile summary;
  summary.create(dir.path() + "merge.tmp");
  summary.writeField(field("OBS", {"\x7fMEM1", "a\x7f", "\x7f"}));
  Letterhead letterhead;
  letterhead[0] =
      "\x7f"
      "FEC0";
  summary.writeClosing(letterhead, IssueDateForms{});
  const std::string& bytes = summary.bytes();
  EXPECT_EQ(bytes.substr(0, bytes.find("\x7fMEM2")),
            "\x7fOBS\r\n MEM1\r\na\x7f\r\n \xff\r\n\x7fMEM1\r\n FEC0\xff\r\n");
  summary.close();
}

TEST(MergeSummaryFileTest, AFileThatCannotBeCreatedIsNotIntact) {
  testing::TempFolder dir;
  MergeSummaryFile summary;
  summary.create(dir.path() + "missing/merge.tmp");
  summary.writeField(field("NOM", {"a"}));
  EXPECT_FALSE(summary.intact());
  summary.close();
  EXPECT_FALSE(testing::fileIsThere(dir.path() + "missing"));
}

}  // namespace
}  // namespace qor
