#include "merge/label_layout.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "app/text.h"
#include "spool/justification.h"

namespace qor {

namespace {

int16_t atLeastOne(int16_t value) { return value < 1 ? int16_t{1} : value; }

}  // namespace

LabelLayout::LabelLayout(SpoolWriter& spool, const MergeOptions& options)
    : spool_(spool),
      options_(options),
      rows_(atLeastOne(options.PagFil)),
      columns_(atLeastOne(options.PagCol)),
      width_(options.EtiCar < 1 ? 0 : static_cast<size_t>(options.EtiCar)),
      justificationLine_(normaliseJustification("D")) {
  for (std::string& piece : pieces_) piece.assign(width_, ' ');
}

void LabelLayout::resetLabelLayout() {
  for (std::string& row : labelRowBuffer_) row.clear();
  labelSheetStarted_ = false;
  labelsOnSheet_ = 0;
  labelsInRow_ = 0;
}

size_t LabelLayout::rowLineKept() const { return static_cast<size_t>(40 * columns_ + 15); }

void LabelLayout::setLabelLine(size_t index, std::string_view text) {
  char* piece = pieces_[index].data();
  size_t start = 0;  // where the text goes in the piece
  size_t shown = std::min(text.size(), width_);
  if (index == 0) {
    // Line 1 stands at the right, ending seven blanks before the edge, and keeps its end.
    const size_t kMargin = 7;
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    const size_t room = width_ > kMargin ? width_ - kMargin : 0;
    shown = std::min(text.size(), room);
    start = room - shown;
    text.remove_prefix(text.size() - shown);
  }
  std::memset(piece, ' ', width_);
  if (shown > 0) std::memcpy(piece + start, text.data(), shown);
}

void LabelLayout::placeLabel(int16_t copies) {
  for (int16_t copy = 0; copy < copies; ++copy) {
    // A 16-bit count, as the sheet arithmetic has it: it wraps on sheets above 32767 labels.
    labelsOnSheet_ = static_cast<int16_t>(labelsOnSheet_ + 1);
    ++labelsInRow_;
    // Every label adds `width_` bytes to each row line, but only the first rowLineKept() are
    // ever printed: wide labels in many columns would otherwise fill gigabytes.
    const size_t used = labelRowBuffer_[0].size();
    if (width_ > 0 && used < rowLineKept()) {
      const size_t taken = std::min(width_, rowLineKept() - used);
      for (size_t i = 0; i < 5; ++i) labelRowBuffer_[i].append(pieces_[i], 0, taken);
    }
    if (labelsInRow_ == columns_) printLabelRow();
  }
}

void LabelLayout::printLabelRow() {
  if (!labelSheetStarted_) startLabelSheet();
  const int32_t width = static_cast<int32_t>(width_);
  const int32_t rowWidth = width * columns_;
  // What the print program takes of one row line.
  const size_t kept = rowLineKept();
  for (int i = 1; i <= 5; ++i) {
    std::string& row = labelRowBuffer_[i - 1];
    if (i <= options_.EtiLin) {
      if (i == 1) spool_.writeJustificationLine(justificationLine_);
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
