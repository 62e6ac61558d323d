#include "merge/label_layout.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/text.h"
#include "spool/justification.h"

namespace qor {

namespace {

const size_t kLabelLines = 5;

int16_t atLeastOne(int16_t value) { return value < 1 ? int16_t{1} : value; }

// The bytes of a row line that the print program takes.
size_t rowLineKept(int16_t columns) { return static_cast<size_t>(40 * columns + 15); }

// The row positions whose labels begin within the printed bytes of a row line.
size_t keptPositionsOf(int16_t columns, size_t width) {
  if (width == 0) return 0;
  const size_t begun = (rowLineKept(columns) + width - 1) / width;
  return std::min(static_cast<size_t>(columns), begun);
}

size_t lastPositionKeptOf(int16_t columns, size_t width) {
  const size_t positions = keptPositionsOf(columns, width);
  if (positions == 0) return 0;
  return std::min(width, rowLineKept(columns) - (positions - 1) * width);
}

}  // namespace

LabelLayout::LabelLayout(SpoolWriter& spool, const MergeOptions& options)
    : spool_(spool),
      options_(options),
      rows_(atLeastOne(options.PagFil)),
      columns_(atLeastOne(options.PagCol)),
      width_(options.EtiCar < 1 ? 0 : static_cast<size_t>(options.EtiCar)),
      keptPositions_(keptPositionsOf(columns_, width_)),
      lastPositionKept_(lastPositionKeptOf(columns_, width_)),
      justificationLine_(normaliseJustification("D")),
      label_(kLabelLines * width_, ' '),
      row_(keptPositions_ * label_.size(), ' ') {}

void LabelLayout::resetLabelLayout() {
  labelSheetStarted_ = false;
  labelsOnSheet_ = 0;
  labelsInRow_ = 0;
}

namespace {

const size_t kFirstLineMargin = 7;

}  // namespace

// Line 1 stands at the right, ending seven blanks before the edge, and keeps its end.
void LabelLayout::layFirstLabelLine(char* label, std::string_view text) const {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  const size_t room = width_ > kFirstLineMargin ? width_ - kFirstLineMargin : 0;
  const size_t shown = std::min(text.size(), room);
  char* piece = label;
  std::memset(piece, ' ', width_);
  if (shown > 0) std::memcpy(piece + room - shown, text.data() + text.size() - shown, shown);
}

std::string_view LabelLayout::shownLabelText(size_t index, std::string_view text) const {
  if (index > 0) return text.substr(0, width_);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  const size_t room = width_ > kFirstLineMargin ? width_ - kFirstLineMargin : 0;
  return text.size() > room ? text.substr(text.size() - room) : text;
}

void LabelLayout::placeLabel(const char* label, int16_t copies) {
  for (int16_t copy = 0; copy < copies; ++copy) {
    // A 16-bit count, as the sheet arithmetic has it: it wraps on sheets above 32767 labels.
    labelsOnSheet_ = static_cast<int16_t>(labelsOnSheet_ + 1);
    const size_t position = static_cast<size_t>(labelsInRow_++);
    if (position < keptPositions_) {
      std::memcpy(row_.data() + position * label_.size(), label, label_.size());
    }
    if (labelsInRow_ == columns_) printLabelRow();
  }
}

std::string_view LabelLayout::placedLine(size_t position, size_t index) const {
  const size_t shown = position + 1 == keptPositions_ ? lastPositionKept_ : width_;
  return std::string_view(row_.data() + position * label_.size() + index * width_, shown);
}

LabelLines LabelLayout::labelRowBuffer() const {
  LabelLines lines;
  const size_t placed = std::min(static_cast<size_t>(labelsInRow_), keptPositions_);
  for (size_t index = 0; index < kLabelLines; ++index) {
    for (size_t position = 0; position < placed; ++position) {
      lines[index].append(placedLine(position, index));
    }
  }
  return lines;
}

void LabelLayout::printLabelRow() {
  if (!labelSheetStarted_) startLabelSheet();
  const int32_t printedLines = std::min(int32_t{kLabelLines}, int32_t{options_.EtiLin});
  if (printedLines > 0) spool_.writeJustificationLine(justificationLine_);
  printRowLines(static_cast<size_t>(std::max(printedLines, 0)));
  for (int32_t i = 6; i <= options_.EtiLin; ++i) spool_.writeText(1, "", 1);
  const int32_t rowsBegun = (int32_t{labelsOnSheet_} + columns_ - 1) / columns_;
  if (rowsBegun == rows_) {
    labelSheetStarted_ = false;
    labelsOnSheet_ = 0;
  }
  labelsInRow_ = 0;
}

// Each line has one piece for every row position, empty for a position no label reached, then
// the advance. What the loops need is worked out once, in locals, as the spool's stores could
// alias the members.
void LabelLayout::printRowLines(size_t lines) {
  const size_t width = width_;
  const size_t placed = std::min(static_cast<size_t>(labelsInRow_), keptPositions_);
  // Only the last kept position can be cut short.
  const size_t whole = lastPositionKept_ < width ? std::min(placed, keptPositions_ - 1) : placed;
  const size_t positions = width > 0 ? static_cast<size_t>(columns_) : 0;
  const int32_t firstColumn = int32_t{options_.MarEsq} + 1;
  for (size_t index = 0; index < lines; ++index) {
    int32_t column = firstColumn;
    const char* piece = row_.data() + index * width;
    const char* const wholeEnd = piece + whole * kLabelLines * width;
    for (; piece != wholeEnd; piece += kLabelLines * width) {
      spool_.writeText(static_cast<int16_t>(column), std::string_view(piece, width), 0);
      column += static_cast<int32_t>(width);
    }
    for (size_t position = whole; position < positions; ++position) {
      const std::string_view text = position < placed ? placedLine(position, index) : "";
      spool_.writeText(static_cast<int16_t>(column), text, 0);
      column += static_cast<int32_t>(width);
    }
    spool_.writeText(0, "", 1);
  }
}

bool LabelLayout::followsLabelCount() const {
  const int32_t sheetLines = int32_t{options_.EtiLin} * rows_ + options_.MarSup;
  return options_.MarSup >= 0 && options_.EtiLin >= 1 && sheetLines <= INT16_MAX &&
         labelsPerSheet() <= INT16_MAX;
}

// A started sheet has advanced its top margin and EtiLin lines for each row printed, and no
// line has reached the end of its page.
void LabelLayout::resumeAfter(int64_t placed) {
  const int32_t onSheet = static_cast<int32_t>(placed % labelsPerSheet());
  labelsInRow_ = 0;
  labelsOnSheet_ = static_cast<int16_t>(onSheet);
  labelSheetStarted_ = onSheet > 0;
  if (onSheet > 0) {
    const int32_t rowsPrinted = onSheet / columns_;
    spool_.continuePage(static_cast<int16_t>(options_.MarSup + rowsPrinted * options_.EtiLin),
                        static_cast<int16_t>(options_.EtiLin * rows_ + options_.MarSup));
  }
}

void LabelLayout::startLabelSheet() {
  labelSheetStarted_ = true;
  spool_.writePage(static_cast<int16_t>(options_.EtiLin * rows_ + options_.MarSup));
  spool_.writeComment("@e");
  spool_.writeText(0, "", options_.MarSup);
}

}  // namespace qor
