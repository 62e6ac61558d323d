/*
 * Checks the label sheets by the exact bytes they leave in a spool file. A fixture test sets its
 * options, places labels, which prints each row as it fills, and then closes the spool and
 * compares its contents; some tests look at the row buffer or the counters instead. Options that
 * fix the shape of the sheets have to be set before the layout is first used. The last test puts
 * one varied mailing through the real layout and through a deliberately simple model, and expects
 * equal files for each shape of sheet.
 */
#include "merge/label_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "spool/justification.h"
#include "testing/installation.h"

namespace qor {
namespace {

// With this and line(), expected spool text is put together from counted blanks and CR LF endings,
// which keeps the widths readable.
std::string blanks(size_t n) { return std::string(n, ' '); }
std::string line(const std::string& bytes) { return bytes + "\r\n"; }

// A spool with one label layout on it; spool() gives what was written after the DEVICE line.
class LabelLayoutTest : public ::testing::Test {
 protected:
  // Opening with "L" makes the first line of the file "DEVICEL", which spool() checks and takes
  // off.
  LabelLayoutTest() { writer.open(folder.path() + "qorprint.tmp", "L"); }

  // Made on first use, not in the constructor, because LabelLayout fixes its rows, columns and
  // width when built: a test must set PagCol, PagFil and EtiCar before its first call here. EtiLin
  // and the margins are read at each use and may change later.
  LabelLayout& layout() {
    if (layout_ == nullptr) {
      layout_ = std::make_unique<LabelLayout>(writer, options);
      layout_->resetLabelLayout();
    }
    return *layout_;
  }

  // Places `copies` of a label of these lines.
  void place(const LabelLines& lines, int16_t copies) {
    // All five lines are set, empty ones too, since a line left out would keep the text of the
    // label before.
    for (size_t i = 0; i < lines.size(); ++i) layout().setLabelLine(i, lines[i]);
    layout().placeLabel(copies);
  }

  // Closes the writer before reading the file back, so it belongs after the last label of a test.
  std::string spool() {
    writer.close();
    std::string bytes = testing::readFile(folder.path() + "qorprint.tmp");
    EXPECT_EQ(bytes.substr(0, 9), "DEVICEL\r\n");
    // The nine bytes are "DEVICEL" and its CR LF.
    return bytes.substr(9);
  }

  // Members are destroyed in reverse order, so the layout goes before the writer and the options
  // it refers to, and the writer before its folder.
  testing::TempFolder folder;
  SpoolWriter writer;
  MergeOptions options;

 private:
  std::unique_ptr<LabelLayout> layout_;
};

// Two columns and one row make a sheet of two labels, so the first two print by themselves and the
// third waits for printLabelRow. The page length is 5 * 1 + 2 = 7, and the pieces stand at columns
// 5 + 1 = 6 and 6 + 30 = 36. "Anna Puig" loses its trailing blanks and ends seven bytes before the
// edge: 14 + 9 + 7 = 30.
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
  // A line set to empty still prints as 30 blanks, whereas the position that no label reached
  // gives a piece of no bytes.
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
  // A printed row counts as empty, so the label has to stay in an unfilled row for
  // labelRowBuffer() to show it.
  options.PagCol = 3;  // the row does not fill
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    options.EtiCar = c.width;
    const LabelLines lines = {c.line1, c.line2, c.line2, "", c.line2};
    // A layout of its own for each case, as the width is fixed at construction; the name hides the
    // fixture's layout() inside the loop.
    LabelLayout layout(writer, options);
    layout.resetLabelLayout();
    for (size_t i = 0; i < lines.size(); ++i) layout.setLabelLine(i, lines[i]);
    layout.placeLabel(1);
    const LabelLines& row = layout.labelRowBuffer();
    EXPECT_EQ(row[0], c.piece1);
    EXPECT_EQ(row[1], c.piece2);
    EXPECT_EQ(row[2], c.piece2);
    // The guard matters for the width of -4, which would turn into a huge size_t if cast directly.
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

// One sheet of two rows whose label height changes between them. The page length, 8 * 2 = 16, is
// written when the sheet starts and is not written again for the second row, which already goes by
// the new height.
TEST_F(LabelLayoutTest, LabelHeightAboveAndBelowFiveLines) {
  options.PagCol = 1;
  options.PagFil = 2;
  options.EtiCar = 3;
  options.EtiLin = 8;
  place({"", "b", "c", "d", "e"}, 1);
  // The height is read again for each row printed, so this applies to the second label though the
  // layout already exists.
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

// The limit is 40 * 2 + 15 = 95 bytes. The first label takes 50 of them and leaves 45 for the
// second, so its "X" after 42 blanks is followed by 2 blanks instead of 7. Two copies fill the
// row, which prints without a call to printLabelRow.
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

// The limit is 40 * 32767 + 15 bytes, so 41 positions are kept, the last with 15 bytes. Labels
// from the 42nd on are counted but not stored, which is why the lines reach exactly the limit
// while labelsInRow() says 100.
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

// Of three copies, two fill and print a row, which starts the sheet, and the third waits in the
// next row. The fourth completes the second row, and the end of the sheet sets the counters back.
TEST_F(LabelLayoutTest, CopiesAndCounters) {
  options.PagCol = 2;
  options.PagFil = 2;
  options.EtiCar = 4;
  options.EtiLin = 1;
  // Zero or negative copies place nothing and start no sheet.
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
  // With one row of one column, each of the two copies ends its sheet, so the whole sheet text
  // appears twice.
  layout().placeLabel(2);
  const std::string sheet = line("PAGE 2 ") + line("*@e") + line(" 0 ,, 0 ") + line("JUSD") +
                            line(" 0 ,, 1 ") + line(" 0 ,, 1 ");
  EXPECT_EQ(spool(), sheet + sheet);
}

// The height is the largest 16-bit value, so a 16-bit line counter could never pass it and the
// loop would not end; the layout counts in 32 bits.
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

// Label sheets put together as plainly as they can be: each row line gets every placed label's
// piece appended and is cut after 40 * PagCol + 15 bytes, then printed piece by piece. Its
// calls are named as LabelLayout's, so that one mailing can be put on either.
class PlainLabelSheets {
 public:
  // Reads rows, columns and width once, as LabelLayout does, and starts with blank lines so that
  // labels placed before any line is set agree as well.
  PlainLabelSheets(SpoolWriter& spool, const MergeOptions& options)
      : spool_(spool),
        options_(options),
        rows_(std::max<int16_t>(options.PagFil, 1)),
        columns_(std::max<int16_t>(options.PagCol, 1)),
        width_(options.EtiCar < 1 ? 0 : static_cast<size_t>(options.EtiCar)) {
    for (std::string& piece : pieces_) piece.assign(width_, ' ');
  }

  // A new object already stands at the start of a sheet; the method is there so that spoolOf can
  // treat both classes alike.
  void resetLabelLayout() {}

  void setLabelLine(size_t index, std::string text) {
    std::string& piece = pieces_[index];
    if (index == 0) {
      while (!text.empty() && text.back() == ' ') text.pop_back();
      // After the cut the text is at most `room` long, so the subtraction below cannot go under
      // zero and the piece is exactly width_ bytes.
      const size_t room = width_ > 7 ? width_ - 7 : 0;
      if (text.size() > room) text = text.substr(text.size() - room);
      piece = blanks(room - text.size()) + text + blanks(width_ - room);
    } else {
      // Padding by a full width first means the cut always finds width_ bytes, however short the
      // text.
      piece = (text + blanks(width_)).substr(0, width_);
    }
  }

  void placeLabel(int16_t copies) {
    const size_t kept = static_cast<size_t>(40 * columns_ + 15);
    for (int16_t copy = 0; copy < copies; ++copy) {
      ++labelsOnSheet_;
      ++labelsInRow_;
      // Cutting after every label gives the same line as one cut at the end, because bytes past
      // the limit never come back, and it keeps the lines short.
      for (size_t i = 0; i < 5; ++i) rowLines_[i] = (rowLines_[i] + pieces_[i]).substr(0, kept);
      if (labelsInRow_ == columns_) printLabelRow();
    }
  }

  void printLabelRow() {
    if (!sheetStarted_) {
      sheetStarted_ = true;
      spool_.writePage(static_cast<int16_t>(options_.EtiLin * rows_ + options_.MarSup));
      spool_.writeComment("@e");
      spool_.writeText(0, "", options_.MarSup);
    }
    for (int i = 1; i <= 5; ++i) {
      const std::string& row = rowLines_[static_cast<size_t>(i - 1)];
      if (i > options_.EtiLin) continue;
      if (i == 1) spool_.writeJustificationLine(normaliseJustification("D"));
      for (size_t column = 0; width_ > 0 && column < static_cast<size_t>(columns_); ++column) {
        const size_t from = column * width_;
        // A position that begins at or past the end of the line gives an empty piece: with three
        // labels of 68 the line keeps 135 bytes, and the third would begin at 136.
        const std::string piece = from < row.size() ? row.substr(from, width_) : "";
        // The cast narrows the column to 16 bits as LabelLayout does, so the case with the widest
        // labels compares equal wrapped columns.
        spool_.writeText(static_cast<int16_t>(options_.MarEsq + 1 + from), piece, 0);
      }
      spool_.writeText(0, "", 1);
    }
    for (int i = 6; i <= options_.EtiLin; ++i) spool_.writeText(1, "", 1);
    // Rounds up so that a partly filled row counts as begun: 4 labels in 3 columns give (4 + 2) /
    // 3 = 2 rows.
    if ((labelsOnSheet_ + columns_ - 1) / columns_ == rows_) {
      sheetStarted_ = false;
      labelsOnSheet_ = 0;
    }
    labelsInRow_ = 0;
    for (std::string& row : rowLines_) row.clear();
  }

  int labelsInRow() const { return labelsInRow_; }

 private:
  SpoolWriter& spool_;
  const MergeOptions& options_;
  const int rows_;
  const int columns_;
  const size_t width_;
  LabelLines pieces_;
  LabelLines rowLines_;
  bool sheetStarted_ = false;
  int labelsOnSheet_ = 0;
  int labelsInRow_ = 0;
};

// One label of a mailing: the lines it sets (the others keep the label before's) and copies.
struct MailingLabel {
  std::vector<std::pair<size_t, std::string>> lines;
  int16_t copies = 1;
};

// Labels of every length from empty to well past the widest label below, with blanks at
// either end, control bytes, lines left unset, no copies and copies over rows and sheets.
std::vector<MailingLabel> variedMailing() {
  std::vector<MailingLabel> labels(2);  // blank positions first, as a skip places them
  for (size_t k = 0; k < 90; ++k) {
    MailingLabel label;
    for (size_t i = 0; i < 5; ++i) {
      if (k % 4 == 3 && i % 2 == 0) continue;
      std::string text;
      const size_t length = (k * 7 + i * 13) % 110;
      for (size_t j = 0; j < length; ++j) text += static_cast<char>('a' + (k + i + j) % 26);
      if (k % 6 == 1) text = "  " + text + "   ";
      if (k % 9 == 2 && !text.empty()) text[text.size() / 2] = '\r';
      label.lines.emplace_back(i, text);
    }
    // The tests apply in order: k = 38 meets both of the first two and gets 0 copies. The 13
    // copies at k = 40 run over several rows, and over several of the smaller sheets.
    label.copies = k % 11 == 5 ? 0 : k % 7 == 3 ? 2 : k == 40 ? 13 : 1;
    labels.push_back(label);
  }
  return labels;
}

// The spool of `labels` on sheets of `options`, put together by either layout.
template <typename Sheets>
std::string spoolOf(const MergeOptions& options, const std::vector<MailingLabel>& labels) {
  // Each call has a folder of its own, so the two spools compared can bear the same file name.
  testing::TempFolder folder;
  SpoolWriter writer;
  writer.open(folder.path() + "qorprint.tmp", "L");
  {
    Sheets sheets(writer, options);
    sheets.resetLabelLayout();
    for (const MailingLabel& label : labels) {
      for (const auto& [index, text] : label.lines) sheets.setLabelLine(index, text);
      sheets.placeLabel(label.copies);
    }
    // The last row prints only if it holds labels; without the check a mailing that ends on a full
    // row would get an extra blank one.
    if (sheets.labelsInRow() > 0) sheets.printLabelRow();
  }
  writer.close();
  return testing::readFile(folder.path() + "qorprint.tmp");
}

// The shapes lie around the points where LabelLayout changes its way of working: whole, cut and
// unkept positions, no width, no lines. At width 50 in two columns the second piece is cut to 45
// bytes, while at 47 both are whole and one kept byte is over.
TEST(LabelLayoutSheetsTest, GiveTheBytesOfThePlainRowLines) {
  struct Case {
    const char* what;
    int16_t columns, rows, width, height;
  };
  // The row line keeps 40 * PagCol + 15 bytes: 95 for two columns, 135 for three.
  const Case cases[] = {
      {"three of 30", 3, 8, 30, 6},
      {"two positions, the second cut", 2, 2, 50, 5},
      {"two whole positions that fill the kept bytes but one", 2, 3, 47, 5},
      {"one position fills the kept bytes", 2, 1, 95, 5},
      {"one position cut", 2, 2, 96, 5},
      {"the third position begins past the kept bytes", 3, 2, 68, 5},
      {"three positions, the last cut", 3, 1, 46, 5},
      {"one column wider than its kept bytes", 1, 4, 60, 2},
      {"a column past the 16-bit range", 2, 1, INT16_MAX, 2},
      {"one byte wide", 5, 2, 1, 5},
      {"the right margin only", 4, 2, 7, 5},
      {"short blocks", 4, 3, 8, 5},
      {"short blocks and one", 4, 3, 9, 5},
      {"long blocks", 4, 2, 15, 5},
      {"long blocks exactly", 4, 2, 16, 3},
      {"long blocks and one", 4, 2, 17, 5},
      {"two long blocks and less", 3, 2, 31, 7},
      {"two long blocks", 3, 2, 32, 5},
      {"two long blocks and one", 3, 2, 33, 5},
      {"no width", 2, 2, 0, 3},
      {"a width below nothing", 2, 2, -3, 3},
      {"no lines", 2, 2, 10, 0},
      {"one line", 3, 2, 10, 1},
      {"rows and columns below one", 0, -1, 12, 2},
  };
  // One mailing serves all the cases, so they differ only in the shape of their sheets.
  const std::vector<MailingLabel> labels = variedMailing();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MergeOptions options;
    options.PagCol = c.columns;
    options.PagFil = c.rows;
    options.EtiCar = c.width;
    options.EtiLin = c.height;
    // Margins other than 0 make a margin left out of a column or a page length show up as a
    // difference.
    options.MarEsq = 4;
    options.MarSup = 1;
    EXPECT_EQ(spoolOf<LabelLayout>(options, labels), spoolOf<PlainLabelSheets>(options, labels));
  }
}

}  // namespace
}  // namespace qor
