#include "paper/label_stock.h"

#include "base/text.h"

namespace qor {
namespace {

constexpr double kInch = 25.4;

LabelStock sheet(const char* name, const char* paper, double paperWidth, double paperHeight,
                 int columns, int rows, double width, double height, double left, double top,
                 double pitchX, double pitchY, double padding) {
  LabelStock s;
  s.name = name;
  s.paper = paper;
  s.paperWidth = paperWidth;
  s.paperHeight = paperHeight;
  s.columns = columns;
  s.rows = rows;
  s.width = width;
  s.height = height;
  s.left = left;
  s.top = top;
  s.pitchX = pitchX;
  s.pitchY = pitchY;
  s.padding = padding;
  return s;
}

LabelStock a4(const char* name, int columns, int rows, double width, double height) {
  // Edge to edge: the labels fill the sheet's width, and its height up to what the rows leave,
  // shared above and below. The text keeps 4 mm from the edges, where printers print worst.
  return sheet(name, "A4", 210, 297, columns, rows, width, height, (210 - columns * width) / 2,
               (297 - rows * height) / 2, width, height, 4);
}

}  // namespace

const std::vector<LabelStock>& shippedLabelStocks() {
  static const std::vector<LabelStock> kStocks = {
      a4("A4-3x7", 3, 7, 70, 42.4),
      a4("A4-3x8", 3, 8, 70, 37.125),
      a4("A4-2x7", 2, 7, 105, 42.4),
      a4("A4-2x8", 2, 8, 105, 37.125),
      a4("A4-3x10", 3, 10, 70, 29.7),
      a4("A4-4x10", 4, 10, 52.5, 29.7),
      // 2 5/8 x 1 inch and 4 x 1 inch address labels, half an inch from the top edge.
      sheet("Letter-3x10", "Letter", 215.9, 279.4, 3, 10, 2.625 * kInch, kInch, 0.1875 * kInch,
            0.5 * kInch, 2.75 * kInch, kInch, 2),
      sheet("Letter-2x10", "Letter", 215.9, 279.4, 2, 10, 4 * kInch, kInch, 0.15625 * kInch,
            0.5 * kInch, 4.1875 * kInch, kInch, 2),
  };
  return kStocks;
}

std::string shippedStockNames() {
  std::string names;
  for (const LabelStock& stock : shippedLabelStocks()) {
    if (!names.empty()) names += ", ";
    names += stock.name;
  }
  return names;
}

bool findLabelStock(const std::string& profileFile, const std::string& name, LabelStock* stock,
                    std::vector<SettingProblem>* problems) {
  const size_t before = problems->size();
  if (readLabelStock(profileFile, name, stock, problems)) return true;
  if (problems->size() != before) return false;
  for (const LabelStock& shipped : shippedLabelStocks()) {
    if (equalsIgnoreAsciiCase(shipped.name, trimBlanks(name))) {
      *stock = shipped;
      return true;
    }
  }
  problems->push_back({0, "no label stock is named \"" + trimBlanks(name) +
                              "\": name one of " + shippedStockNames() +
                              ", or define it in a section [Etiquetes " + trimBlanks(name) + "]"});
  return false;
}

}  // namespace qor
