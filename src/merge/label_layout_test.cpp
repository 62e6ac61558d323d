#include "merge/label_layout.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "testing/installation.h"

namespace qor {
namespace {

std::string blanks(size_t n) { return std::string(n, ' '); }
std::string line(const std::string& bytes) { return bytes + "\r\n"; }

// A spool with one label layout on it; spool() gives what was written after the DEVICE line.
class LabelLayoutTest : public ::testing::Test {
 protected:
  LabelLayoutTest() { writer.open(folder.path() + "qorprint.tmp", "L"); }

  LabelLayout& layout() {
    if (layout_ == nullptr) {
      layout_ = std::make_unique<LabelLayout>(writer, options);
      layout_->resetLabelLayout();
    }
    return *layout_;
  }

  // Places `copies` of a label of these lines.
  void place(const LabelLines& lines, int16_t copies) {
    for (size_t i = 0; i < lines.size(); ++i) layout().setLabelLine(i, lines[i]);
    layout().placeLabel(copies);
  }

  std::string spool() {
    writer.close();
    std::string bytes = testing::readFile(folder.path() + "qorprint.tmp");
    EXPECT_EQ(bytes.substr(0, 9), "DEVICEL\r\n");
    return bytes.substr(9);
  }

  testing::TempFolder folder;
  SpoolWriter writer;
  MergeOptions options;

 private:
  std::unique_ptr<LabelLayout> layout_;
};

TEST_F(LabelLayoutTest, RowsSheetsAndThePartialLastRow) {
  options.PagCol = 2;
  options.PagFil = 1;
  options.EtiCar = 30;
  options.MarEsq = 5;
  options.EtiLin = 5;
  options.MarSup = 2;
  place({"Anna Puig  ", " C/ Major 1", "08001 Barcelona", "", "Catalunya"}, 1);
  place({"Bernat", "Pl. Nova", "", "", ""}, 1);
  place({"Carme", "", "", "", "Andorra"}, 1);
  layout().printLabelRow();

  const std::string sheetStart = line("PAGE 7 ") + line("*@e") + line(" 0 ,, 2 ");
  const std::string endOfLine = line(" 0 ,, 1 ");
  std::string want =
      sheetStart + line("JUSD") + line(" 6 ," + blanks(14) + "Anna Puig" + blanks(7) + ", 0 ") +
      line(" 36 ," + blanks(17) + "Bernat" + blanks(7) + ", 0 ") + endOfLine +
      line(" 6 , C/ Major 1" + blanks(19) + ", 0 ") + line(" 36 ,Pl. Nova" + blanks(22) + ", 0 ") +
      endOfLine + line(" 6 ,08001 Barcelona" + blanks(15) + ", 0 ") +
      line(" 36 ," + blanks(30) + ", 0 ") + endOfLine + line(" 6 ," + blanks(30) + ", 0 ") +
      line(" 36 ," + blanks(30) + ", 0 ") + endOfLine +
      line(" 6 ,Catalunya" + blanks(21) + ", 0 ") + line(" 36 ," + blanks(30) + ", 0 ") + endOfLine;
  // The third label starts the next sheet, and its row has an empty second position.
  want += sheetStart + line("JUSD") + line(" 6 ," + blanks(18) + "Carme" + blanks(7) + ", 0 ") +
          line(" 36 ,, 0 ") + endOfLine;
  for (int i = 2; i <= 4; ++i)
    want += line(" 6 ," + blanks(30) + ", 0 ") + line(" 36 ,, 0 ") + endOfLine;
  want += line(" 6 ,Andorra" + blanks(23) + ", 0 ") + line(" 36 ,, 0 ") + endOfLine;
  EXPECT_EQ(spool(), want);
}

TEST_F(LabelLayoutTest, PiecesOfOneLabel) {
  struct Case {
    int16_t width;
    std::string line1, line2;
    std::string piece1, piece2;
  };
  const Case cases[] = {
      {20, "12345", "abc", blanks(8) + "12345" + blanks(7), "abc" + blanks(17)},
      {7, "12345", "abcdefgh", blanks(7), "abcdefg"},
      {3, "12345", " abcd", blanks(3), " ab"},
      {10, "ABCDEFGH  ", "  x  ", "FGH" + blanks(7), "  x" + blanks(7)},
      {12, "12345", "abcdefghijkl", "12345" + blanks(7), "abcdefghijkl"},
      {12, "123456", "abcdefghijklm", "23456" + blanks(7), "abcdefghijkl"},
      {12, "", "", blanks(12), blanks(12)},
      {12, " A", "", blanks(3) + " A" + blanks(7), blanks(12)},
      {0, "12345", "abc", "", ""},
      {-4, "12345", "abc", "", ""},
  };
  options.PagCol = 3;  // the row does not fill
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    options.EtiCar = c.width;
    const LabelLines lines = {c.line1, c.line2, c.line2, "", c.line2};
    LabelLayout layout(writer, options);
    layout.resetLabelLayout();
    for (size_t i = 0; i < lines.size(); ++i) layout.setLabelLine(i, lines[i]);
    layout.placeLabel(1);
    const LabelLines& row = layout.labelRowBuffer();
    EXPECT_EQ(row[0], c.piece1);
    EXPECT_EQ(row[1], c.piece2);
    EXPECT_EQ(row[2], c.piece2);
    EXPECT_EQ(row[3], blanks(c.width < 0 ? 0 : static_cast<size_t>(c.width)));
    EXPECT_EQ(row[4], c.piece2);
  }
}

TEST_F(LabelLayoutTest, LinesAreBlankUntilSetAndStayUntilSetAgain) {
  options.PagCol = 4;  // the row does not fill
  options.EtiCar = 12;
  layout().placeLabel(1);
  layout().setLabelLine(0, "Anna");
  layout().setLabelLine(2, "Girona");
  layout().placeLabel(1);
  layout().setLabelLine(2, "");
  layout().setLabelLine(4, "x");
  layout().placeLabel(1);
  const LabelLines& row = layout().labelRowBuffer();
  EXPECT_EQ(row[0], blanks(12) + " Anna" + blanks(7) + " Anna" + blanks(7));
  EXPECT_EQ(row[1], blanks(36));
  EXPECT_EQ(row[2], blanks(12) + "Girona" + blanks(18));
  EXPECT_EQ(row[4], blanks(24) + "x" + blanks(11));
}

TEST_F(LabelLayoutTest, LabelHeightAboveAndBelowFiveLines) {
  options.PagCol = 1;
  options.PagFil = 2;
  options.EtiCar = 3;
  options.EtiLin = 8;
  place({"", "b", "c", "d", "e"}, 1);
  options.EtiLin = 3;
  layout().placeLabel(1);
  // Lines 4 and 5 are not printed, yet their row lines are emptied with the row.
  for (const std::string& row : layout().labelRowBuffer()) EXPECT_EQ(row, "");

  const std::string endOfLine = line(" 0 ,, 1 ");
  std::string want = line("PAGE 16 ") + line("*@e") + line(" 0 ,, 0 ") + line("JUSD") +
                     line(" 1 ,   , 0 ") + endOfLine + line(" 1 ,b  , 0 ") + endOfLine +
                     line(" 1 ,c  , 0 ") + endOfLine + line(" 1 ,d  , 0 ") + endOfLine +
                     line(" 1 ,e  , 0 ") + endOfLine + line(" 1 ,, 1 ") + line(" 1 ,, 1 ") +
                     line(" 1 ,, 1 ");
  want += line("JUSD") + line(" 1 ,   , 0 ") + endOfLine + line(" 1 ,b  , 0 ") + endOfLine +
          line(" 1 ,c  , 0 ") + endOfLine;
  EXPECT_EQ(spool(), want);
}

TEST_F(LabelLayoutTest, RowLineIsCutAfterFortyBytesPerColumnAndFifteen) {
  options.PagCol = 2;
  options.PagFil = 1;
  options.EtiCar = 50;
  options.EtiLin = 1;
  place({"X", "", "", "", ""}, 2);
  // The row line is 100 bytes; the second label shows only bytes 51 to 95.
  EXPECT_EQ(spool(), line("PAGE 1 ") + line("*@e") + line(" 0 ,, 0 ") + line("JUSD") +
                         line(" 1 ," + blanks(42) + "X" + blanks(7) + ", 0 ") +
                         line(" 51 ," + blanks(42) + "X" + blanks(2) + ", 0 ") + line(" 0 ,, 1 "));
}

TEST_F(LabelLayoutTest, RowLinesKeepOnlyWhatIsPrinted) {
  // A full row of these would be 32767 labels of 32767 bytes a line: over a gigabyte a line.
  options.PagCol = INT16_MAX;
  options.PagFil = 1;
  options.EtiCar = INT16_MAX;
  options.EtiLin = 5;
  place({"uno", "dos", "tres", "quatre", "cinc"}, 100);
  for (const std::string& row : layout().labelRowBuffer()) {
    EXPECT_EQ(row.size(), 40u * INT16_MAX + 15);
  }
  EXPECT_EQ(layout().labelRowBuffer()[1].substr(0, 4), "dos ");
  EXPECT_EQ(layout().labelsInRow(), 100);
}

TEST_F(LabelLayoutTest, CopiesAndCounters) {
  options.PagCol = 2;
  options.PagFil = 2;
  options.EtiCar = 4;
  options.EtiLin = 1;
  layout().placeLabel(0);
  layout().placeLabel(-3);
  EXPECT_EQ(layout().labelsOnSheet(), 0);
  EXPECT_FALSE(layout().labelSheetStarted());
  layout().placeLabel(3);
  EXPECT_TRUE(layout().labelSheetStarted());
  EXPECT_EQ(layout().labelsOnSheet(), 3);
  EXPECT_EQ(layout().labelsInRow(), 1);
  layout().placeLabel(1);
  // Two full rows fill the sheet.
  EXPECT_FALSE(layout().labelSheetStarted());
  EXPECT_EQ(layout().labelsOnSheet(), 0);
  EXPECT_EQ(layout().labelsInRow(), 0);
}

// Rows and columns below 1 count as 1 and a width below 1 gives no pieces: every label is a
// row and a sheet of its own, and nothing loops.
TEST_F(LabelLayoutTest, OptionsBelowOne) {
  options.PagCol = 0;
  options.PagFil = -1;
  options.EtiCar = 0;
  options.EtiLin = 2;
  layout().placeLabel(2);
  const std::string sheet = line("PAGE 2 ") + line("*@e") + line(" 0 ,, 0 ") + line("JUSD") +
                            line(" 0 ,, 1 ") + line(" 0 ,, 1 ");
  EXPECT_EQ(spool(), sheet + sheet);
}

TEST_F(LabelLayoutTest, TallestLabelEnds) {
  options.PagCol = 1;
  options.PagFil = 1;
  options.EtiCar = 1;
  options.EtiLin = INT16_MAX;
  layout().placeLabel(1);
  std::string bytes = spool();
  size_t blankLines = 0;
  for (size_t at = bytes.find(" 1 ,, 1 \r\n"); at != std::string::npos;
       at = bytes.find(" 1 ,, 1 \r\n", at + 1))
    ++blankLines;
  EXPECT_EQ(blankLines, static_cast<size_t>(INT16_MAX - 5));
}

}  // namespace
}  // namespace qor
