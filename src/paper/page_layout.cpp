/*
 * Works out where the cells of a spool page land on paper and puts into words what does not fit.
 * The constructors turn millimetres into pitches, a first corner and counts of what fits; placing
 * a cell afterwards only uses those results. A label layout records its problems while it is
 * constructed, whereas a letter page is judged later, when describe turns a collected
 * LayoutOverflow into a message with suggested settings. The calibration offset enters only the
 * position of the first cell, never the counts.
 */
#include "paper/page_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qor {
namespace {

constexpr double kInch = 25.4;
// Rounding slack, so that a grid that exactly fills its space fits.
constexpr double kSlack = 1e-6;

// A count of pitches that fit into `space`.
int fitting(double space, double pitch) {
  // An origin beyond the paper's edge gives a negative space, which holds nothing.
  if (pitch <= 0 || space <= 0) return 0;
  // 279.4 mm at 6 lines an inch is exactly 66 lines; if the division came out a hair below, floor
  // alone would give 65.
  return static_cast<int>(std::floor(space / pitch + kSlack));
}

// A number as a setting is written: at most three decimals, no trailing zeros.
std::string decimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  std::string s = text;
  while (!s.empty() && s.back() == '0') s.pop_back();
  // The point goes only after the zeros: "62.000" becomes "62." and then "62", while "29.125"
  // stays whole.
  if (!s.empty() && s.back() == '.') s.pop_back();
  // A tiny negative value such as -0.0004 prints as "-0.000" and is stripped to "-0".
  return s == "-0" ? "0" : s;
}

// The smallest number of tenths at least `value`, so that a suggested pitch surely fits.
double tenthsUp(double value) { return std::ceil(value * 10 - kSlack) / 10; }

}  // namespace

// Takes 0-based positions and keeps 1-based ones. The first call fixes firstPage, so pages must be
// added in order. The deepest line and rightmost column are tracked separately and may come from
// different characters.
void LayoutOverflow::add(int page, int line0, int column0) {
  if (cells++ == 0) firstPage = page;
  line = std::max(line, line0 + 1);
  column = std::max(column, column0 + 1);
}

PageLayout::PageLayout() : PageLayout(PageSetup()) {}

// At CPI=10 the columns are 2.54 mm, or 7.2 points, apart. setUp comes first because left_ and
// top_ include the offsets it computes.
PageLayout::PageLayout(const PageSetup& setup) {
  setUp(setup);
  paperWidth_ = pointsOf(setup.paperWidth);
  paperHeight_ = pointsOf(setup.paperHeight);
  columnPitch_ = pointsOf(kInch / setup.cpi);
  linePitch_ = pointsOf(kInch / setup.lpi);
  left_ = pointsOf(setup.originX) + offsetX_;
  top_ = pointsOf(setup.originY) + offsetY_;
  // Whether a cell fits is a matter of the paper, not of this printer's error.
  fittingColumns_ = fitting(setup.paperWidth - setup.originX, kInch / setup.cpi);
  fittingLines_ = fitting(setup.paperHeight - setup.originY, kInch / setup.lpi);
}

PageLayout::PageLayout(const PageSetup& setup, const LabelStock& stock, const LabelGrid& grid) {
  setUp(setup);
  labels_ = true;
  stock_ = stock;
  // The grid is kept as given, even where the counts below are cut to the stock: placeOnLabel must
  // divide the page by the sizes the spool was written with.
  grid_ = grid;
  paperWidth_ = pointsOf(stock.paperWidth);
  paperHeight_ = pointsOf(stock.paperHeight);
  const std::string where = "of QorMerge.ini";
  if (grid.rows < 1 || grid.columns < 1 || grid.lines < 1 || grid.characters < 1) {
    problems_.push_back("PagFil, PagCol, EtiLin and EtiCar " + where +
                        " must each be at least 1: no label is printed");
    // labelRows_ is still 0 here, which makes placeOnLabel refuse each cell before it divides by a
    // grid size that may be 0.
    return;
  }
  labelColumns_ = std::min(grid.columns, stock.columns);
  labelRows_ = std::min(grid.rows, stock.rows);
  if (grid.columns > stock.columns) {
    problems_.push_back("PagCol " + std::to_string(grid.columns) + " " + where + " puts " +
                        std::to_string(grid.columns) + " labels across, but the stock " +
                        stock.name + " has " + std::to_string(stock.columns) +
                        ": the labels beyond are not printed; set PagCol=" +
                        std::to_string(stock.columns) + ", or name a stock of " +
                        std::to_string(grid.columns) + " labels across");
  }
  if (grid.rows > stock.rows) {
    problems_.push_back("PagFil " + std::to_string(grid.rows) + " " + where + " puts " +
                        std::to_string(grid.rows) + " rows on a sheet, but the stock " +
                        stock.name + " has " + std::to_string(stock.rows) +
                        ": the rows beyond are not printed; set PagFil=" +
                        std::to_string(stock.rows) + ", or name a stock of " +
                        std::to_string(grid.rows) + " rows");
  }
  // The text is as big as the device prints it, and smaller where a label needs it, down to
  // the finest readable pitch.
  const double innerWidth = stock.width - 2 * stock.padding;
  const double innerHeight = stock.height - 2 * stock.padding;
  const double finestColumn = kInch / kFinestCpi;
  const double finestLine = kInch / kFinestLpi;
  // The device's pitch, narrowed until the characters fit, but no finer than the limit. With 62 mm
  // inside and CPI=10, 30 characters shrink from 2.54 to 2.07 mm each; 50 would need 1.24 mm, so
  // the pitch stays at 1.27 mm and only 48 fit.
  const double column = std::max(std::min(kInch / setup.cpi, innerWidth / grid.characters),
                                 finestColumn);
  const double line = std::max(std::min(kInch / setup.lpi, innerHeight / grid.lines), finestLine);
  // More may fit than the grid asks for when the device's own pitch is already narrow enough,
  // hence the smaller of the two.
  labelCharacters_ = std::min(grid.characters, fitting(innerWidth, column));
  labelLines_ = std::min(grid.lines, fitting(innerHeight, line));
  const std::string inside = " mm inside a label of " + stock.name + " (its size less " +
                             decimal(stock.padding) + " mm of padding each side)";
  // Reached only when the pitch was held at the finest limit; any wider pitch was chosen so that
  // all the characters fit.
  if (labelCharacters_ < grid.characters) {
    problems_.push_back("EtiCar " + std::to_string(grid.characters) + " " + where +
                        ": that many characters do not fit the " + decimal(innerWidth) + inside +
                        " at a readable size (20 characters an inch at most); the rest of each "
                        "label line is not printed: set EtiCar=" +
                        std::to_string(labelCharacters_) + " or less");
  }
  if (labelLines_ < grid.lines) {
    problems_.push_back("EtiLin " + std::to_string(grid.lines) + " " + where +
                        ": that many lines do not fit the " + decimal(innerHeight) + inside +
                        " at a readable size (12 lines an inch at most); the lines below are "
                        "not printed: set EtiLin=" +
                        std::to_string(labelLines_) + " or less");
  }
  columnPitch_ = pointsOf(column);
  linePitch_ = pointsOf(line);
  left_ = pointsOf(stock.left + stock.padding) + offsetX_;
  top_ = pointsOf(stock.top + stock.padding) + offsetY_;
}

void PageLayout::setUp(const PageSetup& setup) {
  setup_ = setup;
  offsetX_ = pointsOf(setup.offsetX);
  offsetY_ = pointsOf(setup.offsetY);
}

bool PageLayout::placeOnLabel(int line, int column, double* x, double* top) const {
  const int l = line - grid_.topLines;
  const int c = column - grid_.leftColumns;
  // Margin cells must be refused before dividing: integer division rounds toward zero, so -1 / 8
  // would count as the first label.
  if (l < 0 || c < 0 || labelRows_ == 0) return false;
  const int row = l / grid_.lines;
  const int labelLine = l % grid_.lines;
  const int labelColumn = c / grid_.characters;
  const int character = c % grid_.characters;
  // Refuses whole labels the stock lacks as well as the tail of a label's text that does not fit.
  // The outputs are then left untouched.
  if (row >= labelRows_ || labelLine >= labelLines_ || labelColumn >= labelColumns_ ||
      character >= labelCharacters_) {
    return false;
  }
  *x = left_ + pointsOf(labelColumn * stock_.pitchX) + character * columnPitch_;
  *top = top_ + pointsOf(row * stock_.pitchY) + labelLine * linePitch_;
  return true;
}

std::string PageLayout::describe(const LayoutOverflow& overflow, const std::string& device) const {
  if (overflow.cells == 0) return "";
  const std::string section = "[Pagina " + device + "]";
  std::string text = std::to_string(overflow.cells) + " character(s) were left out, the first on page " +
                     std::to_string(overflow.firstPage);
  // CPI and LPI are no remedy for labels, whose pitch is already narrowed to fit, so the message
  // points to the label options instead.
  if (labels_) {
    return text + ": they lie outside the labels of the stock " + stock_.name + " (line " +
           std::to_string(overflow.line) + ", column " + std::to_string(overflow.column) +
           " of a sheet at most); set the label options of QorMerge.ini as the messages about " +
           "the labels say";
  }
  const PageSetup& s = setup_;
  text += ": the pages reach line " + std::to_string(overflow.line) + " and column " +
          std::to_string(overflow.column) + ", and " + decimal(s.paperWidth) + " x " +
          decimal(s.paperHeight) + " mm paper (" + s.paper + ") holds " +
          std::to_string(fittingLines_) + " lines and " + std::to_string(fittingColumns_) +
          " columns at LPI=" + decimal(s.lpi) + ", CPI=" + decimal(s.cpi) + " from Origen=" +
          decimal(s.originX) + " " + decimal(s.originY);
  std::vector<std::string> fixes;
  // Only the direction that overflowed gets a suggestion, and only if the origin leaves some
  // width; otherwise the division would give a negative or infinite pitch.
  if (overflow.column > fittingColumns_ && s.paperWidth > s.originX) {
    // For 100 columns on 210 mm from origin 0, 100 * 25.4 / 210 = 12.095 is raised to 12.1;
    // rounding down to 12 would hold only 99.
    fixes.push_back("CPI=" + decimal(tenthsUp(overflow.column * kInch /
                                               (s.paperWidth - s.originX))));
  }
  if (overflow.line > fittingLines_ && s.paperHeight > s.originY) {
    fixes.push_back("LPI=" + decimal(tenthsUp(overflow.line * kInch /
                                               (s.paperHeight - s.originY))));
  }
  // Without a usable suggestion the message ends with the measurements.
  if (!fixes.empty()) {
    text += "; set ";
    for (size_t i = 0; i < fixes.size(); ++i) text += (i > 0 ? " and " : "") + fixes[i];
    text += " in " + section + " of QORPRINT.INI (or shorten the template's lines or page)";
  }
  return text;
}

}  // namespace qor
