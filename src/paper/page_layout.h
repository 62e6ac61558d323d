#ifndef QOR_PAPER_PAGE_LAYOUT_H_
#define QOR_PAPER_PAGE_LAYOUT_H_

#include <string>
#include <vector>

#include "settings/page_settings.h"

namespace qor {

// The grid a label run writes into the spool, from its options: a sheet of `rows` x `columns`
// labels (PagFil, PagCol) of `lines` lines (EtiLin) and `characters` characters (EtiCar),
// after `topLines` lines (MarSup) and `leftColumns` columns (MarEsq).
struct LabelGrid {
  int rows = 0;
  int columns = 0;
  int lines = 0;
  int characters = 0;
  int topLines = 0;
  int leftColumns = 0;
};

// What a spool page held that the paper could not: the characters left out, the first page
// they were on, and the deepest line and rightmost column (1-based) that held one.
struct LayoutOverflow {
  long cells = 0;
  int firstPage = 0;
  int line = 0;
  int column = 0;
  void add(int page, int line0, int column0);
};

// Where each character of a spool page goes on paper, in points from the paper's top left
// corner, for one device. A letter page is a fixed grid: column c of line l is at the same place
// on every page, whatever the page's length. A label sheet maps each label of the spool's grid
// into the stock's label of the same row and column, its text from the label's padding corner,
// spaced so that the grid's lines and characters fit inside the label. The device's
// calibration offset moves everything printed.
class PageLayout {
 public:
  // The default page setup, letters.
  PageLayout();
  explicit PageLayout(const PageSetup& setup);
  // A label sheet of `grid` on `stock`.
  PageLayout(const PageSetup& setup, const LabelStock& stock, const LabelGrid& grid);

  // The densest print that stays readable: 20 characters and 12 lines an inch (6-point type).
  static constexpr double kFinestCpi = 20;
  static constexpr double kFinestLpi = 12;

  bool labels() const { return labels_; }
  const PageSetup& setup() const { return setup_; }
  const LabelStock& stock() const { return stock_; }
  const LabelGrid& grid() const { return grid_; }
  double paperWidth() const { return paperWidth_; }  // points
  double paperHeight() const { return paperHeight_; }
  double columnPitch() const { return columnPitch_; }
  double linePitch() const { return linePitch_; }
  // Column 1 of line 1 on the paper, offset included (on a label sheet: the first label's
  // padding corner).
  double left() const { return left_; }
  double top() const { return top_; }
  double offsetX() const { return offsetX_; }
  double offsetY() const { return offsetY_; }
  // The columns and lines of a letter page that the paper holds.
  int fittingColumns() const { return fittingColumns_; }
  int fittingLines() const { return fittingLines_; }

  // The top left corner of the cell of 0-based `line` and `column`, offset included. False when
  // the cell lies off the paper or, on a label sheet, outside every label's padding.
  bool place(int line, int column, double* x, double* top) const {
    if (!labels_) {
      if (line < 0 || line >= fittingLines_ || column < 0 || column >= fittingColumns_) {
        return false;
      }
      *x = left_ + column * columnPitch_;
      *top = top_ + line * linePitch_;
      return true;
    }
    return placeOnLabel(line, column, x, top);
  }

  // What keeps this layout from printing everything the spool's grid may hold, with the setting
  // that would fit (for a label sheet: more labels than the stock has, labels that do not fit at
  // a readable size). Empty when nothing.
  const std::vector<std::string>& problems() const { return problems_; }

  // Adds to `overflow` the characters of `cells` (a page's lines of bytes, blanks printing
  // nothing) that `place` leaves out.
  template <typename Lines, typename Blank>
  void account(int page, const Lines& lines, Blank blank, LayoutOverflow* overflow) const {
    double x, top;
    for (size_t l = 0; l < lines.size(); ++l) {
      for (size_t c = 0; c < lines[l].size(); ++c) {
        if (!blank(lines[l][c]) && !place(static_cast<int>(l), static_cast<int>(c), &x, &top)) {
          overflow->add(page, static_cast<int>(l), static_cast<int>(c));
        }
      }
    }
  }

  // What `overflow` means for people, with the key and value of `profileName`'s [Pagina DEVICE]
  // that would make it fit; empty when nothing was left out.
  std::string describe(const LayoutOverflow& overflow, const std::string& device) const;

 private:
  void setUp(const PageSetup& setup);
  bool placeOnLabel(int line, int column, double* x, double* top) const;

  PageSetup setup_;
  LabelStock stock_;
  LabelGrid grid_;
  bool labels_ = false;
  double paperWidth_ = 0, paperHeight_ = 0;
  double columnPitch_ = 0, linePitch_ = 0;
  double left_ = 0, top_ = 0;  // column 1 of line 1 on the paper, offset included
  double offsetX_ = 0, offsetY_ = 0;
  int fittingLines_ = 0, fittingColumns_ = 0;
  // On a label sheet: the labels and the lines and characters of each that are printed.
  int labelRows_ = 0, labelColumns_ = 0, labelLines_ = 0, labelCharacters_ = 0;
  std::vector<std::string> problems_;
};

// Millimetres to points.
constexpr double pointsOf(double mm) { return mm * 72.0 / 25.4; }

}  // namespace qor

#endif  // QOR_PAPER_PAGE_LAYOUT_H_
