#ifndef QOR_MERGE_LABEL_LAYOUT_H_
#define QOR_MERGE_LABEL_LAYOUT_H_

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "settings/merge_options.h"
#include "spool/spool_writer.h"

namespace qor {

// Lines 1 to 5 of a label row (index 0 is line 1).
using LabelLines = std::array<std::string, 5>;

// Puts address labels on sheets of PagFil rows of PagCol labels, each EtiCar characters wide
// and EtiLin lines high. The labels of a row are collected side by side in a row buffer, and a
// full row goes into the spool; every sheet begins with its PAGE line, "*@e" and the top margin.
// PagFil or PagCol below 1 counts as 1, so every sheet ends and every row fills.
class LabelLayout {
 public:
  // EtiCar is read here, once; the other options each time they are used.
  LabelLayout(SpoolWriter& spool, const MergeOptions& options);
  LabelLayout(const LabelLayout&) = delete;
  LabelLayout& operator=(const LabelLayout&) = delete;

  // Empties the row buffer, sets the counters to 0 and marks no sheet as started.
  void resetLabelLayout();
  // Line `index` (0 to 4) of the labels placed from now on; a line never set is empty. Inline
  // for lines 2 to 5, as the label run sets most lines of every label.
  void setLabelLine(size_t index, std::string_view text) {
    layLabelLine(label_.data(), index, text);
  }
  // Places the current label `copies` times (none for 0 or less), writing each row once full.
  void placeLabel(int16_t copies) { placeLabel(label_.data(), copies); }

  // For labels laid out ahead, on another thread: a label is labelBytes() bytes, its five lines
  // side by side, and layLabelLine sets line `index` of the one at `label` as setLabelLine sets
  // the current label's; placeLabel(label, copies) places it as placeLabel(copies) the current.
  size_t labelBytes() const { return label_.size(); }
  void layLabelLine(char* label, size_t index, std::string_view text) const {
    if (index == 0) {
      layFirstLabelLine(label, text);
      return;
    }
    char* piece = label + index * width_;
    std::memset(piece, ' ', width_);
    const size_t shown = std::min(text.size(), width_);
    if (shown > 0) std::memcpy(piece, text.data(), shown);
  }
  void placeLabel(const char* label, int16_t copies);
  // The part of `text` that line `index` of a label shows: layLabelLine lays it as it lays the
  // whole, so that a caller keeps no more of a long value than that.
  std::string_view shownLabelText(size_t index, std::string_view text) const;
  // Writes the current row, however many labels it holds, starting a sheet first if needed.
  void printLabelRow();

  // For tests: the row lines as they are printed: each holds the labels of the row side by side,
  // cut after the 40 * PagCol + 15 bytes that are printed. Put together on each call.
  LabelLines labelRowBuffer() const;
  bool labelSheetStarted() const { return labelSheetStarted_; }
  // Labels placed since the current sheet began, blank ones included.
  int16_t labelsOnSheet() const { return labelsOnSheet_; }
  int16_t labelsInRow() const { return labelsInRow_; }
  // The label positions of one sheet.
  int32_t labelsPerSheet() const { return int32_t{rows_} * columns_; }

  // For rows laid out apart, each layout writing its own spool: whether the sheets are ones on
  // which every line stays on its page (a top margin of 0 or more, labels of a line or more, a
  // sheet's length and labels within 16 bits). On such sheets, what the layout and its spool's
  // page hold after a whole number of rows follows from how many labels were placed.
  bool followsLabelCount() const;
  // Takes up the sheets where `placed` labels, blank ones included, a whole number of rows,
  // leave them and the spool's page; only where followsLabelCount().
  void resumeAfter(int64_t placed);

 private:
  void layFirstLabelLine(char* label, std::string_view text) const;
  void startLabelSheet();
  // The first `lines` lines of the current row.
  void printRowLines(size_t lines);
  // The printed bytes of line `index` of the label in row position `position`.
  std::string_view placedLine(size_t position, size_t index) const;

  SpoolWriter& spool_;
  const MergeOptions& options_;
  const int16_t rows_;     // PagFil, at least 1
  const int16_t columns_;  // PagCol, at least 1
  const size_t width_;     // EtiCar, 0 when below 1
  // Only the first 40 * PagCol + 15 bytes of a row line are printed, so only the positions
  // that begin within them are kept, the last of them perhaps cut short: wide labels in many
  // columns would otherwise fill gigabytes.
  const size_t keptPositions_;
  const size_t lastPositionKept_;  // the printed bytes of a line of the last kept position
  // Every row starts right-justified: the normal form of "D", worked out once.
  const std::string justificationLine_;

  // The current label's five lines, width_ bytes each, laid out once when a line is set rather
  // than for every copy placed.
  std::string label_;
  // The labels of the current row, whole, one after another in the kept positions, so that a
  // label is placed with one copy and each printed piece lies in one run of bytes.
  std::string row_;
  bool labelSheetStarted_ = false;
  int16_t labelsOnSheet_ = 0;
  int16_t labelsInRow_ = 0;
};

}  // namespace qor

#endif  // QOR_MERGE_LABEL_LAYOUT_H_
