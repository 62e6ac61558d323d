#include "merge/label_layout.h"

#include <algorithm>
#include <string_view>

#include "app/text.h"
#include "spool/justification.h"

namespace qor {

namespace {

int16_t atLeastOne(int16_t value) { return value < 1 ? int16_t{1} : value; }

}  // namespace

LabelLayout::LabelLayout(SpoolWriter& spool, const MergeOptions& options,
                         const LabelLines& labelLines)
    : spool_(spool),
      options_(options),
      labelLines_(labelLines),
      rows_(atLeastOne(options.PagFil)),
      columns_(atLeastOne(options.PagCol)) {}

void LabelLayout::resetLabelLayout() {
  for (std::string& row : labelRowBuffer_) row.clear();
  labelSheetStarted_ = false;
  labelsOnSheet_ = 0;
  labelsInRow_ = 0;
}

size_t LabelLayout::rowLineKept() const { return static_cast<size_t>(40 * columns_ + 15); }

void LabelLayout::placeLabel(int16_t copies) {
  const size_t width = options_.EtiCar < 1 ? 0 : static_cast<size_t>(options_.EtiCar);
  const size_t kMargin = 7;  // blanks between line 1 and the label's right edge
  for (int16_t copy = 0; copy < copies; ++copy) {
    // A 16-bit count, as the sheet arithmetic has it: it wraps on sheets above 32767 labels.
    labelsOnSheet_ = static_cast<int16_t>(labelsOnSheet_ + 1);
    ++labelsInRow_;
    // Every label adds `width` bytes to each row line, but only the first rowLineKept() are
    // ever printed: wide labels in many columns would otherwise fill gigabytes.
    if (width > 0 && labelRowBuffer_[0].size() < rowLineKept()) {
      // Line 1 stands at the right, ending seven blanks before the edge, and keeps its end.
      std::string_view first = labelLines_[0];
      while (!first.empty() && first.back() == ' ') first.remove_suffix(1);
      std::string& row1 = labelRowBuffer_[0];
      if (first.size() + kMargin < width) {
        row1.append(width - kMargin - first.size(), ' ');
        row1.append(first);
      } else if (width > kMargin) {
        row1.append(first, first.size() - (width - kMargin));
      }
      row1.append(std::min(width, kMargin), ' ');
      for (size_t i = 1; i < 5; ++i) {
        std::string_view line = labelLines_[i];
        std::string& row = labelRowBuffer_[i];
        row.append(line.substr(0, width));
        if (line.size() < width) row.append(width - line.size(), ' ');
      }
      for (std::string& row : labelRowBuffer_) {
        if (row.size() > rowLineKept()) row.resize(rowLineKept());
      }
    }
    if (labelsInRow_ == columns_) printLabelRow();
  }
}

void LabelLayout::printLabelRow() {
  if (!labelSheetStarted_) startLabelSheet();
  const int32_t width = options_.EtiCar;
  const int32_t rowWidth = width * columns_;
  // What the print program takes of one row line.
  const size_t kept = rowLineKept();
  for (int i = 1; i <= 5; ++i) {
    std::string& row = labelRowBuffer_[i - 1];
    if (i <= options_.EtiLin) {
      if (i == 1) {
        std::string code = "D";
        writeJustification(spool_, code);
      }
      std::string_view visible = std::string_view(row).substr(0, std::min(kept, row.size()));
      for (int32_t x = 1; x <= rowWidth; x += width) {
        size_t from = static_cast<size_t>(x - 1);
        std::string_view piece =
            from < visible.size() ? visible.substr(from, static_cast<size_t>(width)) : "";
        spool_.writeText(static_cast<int16_t>(options_.MarEsq + x), piece, 0);
      }
      spool_.writeText(0, "", 1);
    }
    row.clear();
  }
  for (int32_t i = 6; i <= options_.EtiLin; ++i) spool_.writeText(1, "", 1);
  const int32_t rowsBegun = (int32_t{labelsOnSheet_} + columns_ - 1) / columns_;
  if (rowsBegun == rows_) {
    labelSheetStarted_ = false;
    labelsOnSheet_ = 0;
  }
  labelsInRow_ = 0;
}

void LabelLayout::startLabelSheet() {
  labelSheetStarted_ = true;
  spool_.writePage(static_cast<int16_t>(options_.EtiLin * rows_ + options_.MarSup));
  spool_.writeComment("@e");
  spool_.writeText(0, "", options_.MarSup);
}

}  // namespace qor
