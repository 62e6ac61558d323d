#ifndef QOR_CONVERT_IMPORT_MESSAGE_H_
#define QOR_CONVERT_IMPORT_MESSAGE_H_

#include <string>
#include <utility>
#include <vector>

namespace qor {

// One problem a conversion found: where (row or line, and column; 0 when it has none) and what,
// already worded for the person who runs the tool.
struct ImportMessage {
  bool aboutOutput = false;  // the output file's problem, not one of the input
  long row = 0;
  long column = 0;
  bool warning = false;
  std::string text;
};

// The messages of one conversion: the first ones in full, the rest only counted, so that a file
// of a million bad rows does not give a million lines.
class ImportMessages {
 public:
  static constexpr size_t kShown = 20;

  void error(long row, long column, std::string text) { add(row, column, false, std::move(text)); }
  void warning(long row, long column, std::string text) { add(row, column, true, std::move(text)); }
  // Kept whatever came before: it says why nothing was written.
  void outputError(std::string text) {
    ++errors_;
    shown_.push_back({true, 0, 0, false, std::move(text)});
  }
  long errorCount() const { return errors_; }
  long warningCount() const { return warnings_; }
  // The messages kept, errors and warnings in the order they came.
  const std::vector<ImportMessage>& shown() const { return shown_; }

 private:
  void add(long row, long column, bool warning, std::string text) {
    (warning ? warnings_ : errors_) += 1;
    long& kept = warning ? shownWarnings_ : shownErrors_;
    if (kept >= static_cast<long>(kShown)) return;
    ++kept;
    shown_.push_back({false, row, column, warning, std::move(text)});
  }

  std::vector<ImportMessage> shown_;
  long errors_ = 0;
  long warnings_ = 0;
  long shownErrors_ = 0;
  long shownWarnings_ = 0;
};

}  // namespace qor

#endif  // QOR_CONVERT_IMPORT_MESSAGE_H_
