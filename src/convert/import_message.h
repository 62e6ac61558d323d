#ifndef QOR_CONVERT_IMPORT_MESSAGE_H_
#define QOR_CONVERT_IMPORT_MESSAGE_H_

#include <string>
#include <utility>
#include <vector>

#include "base/problem.h"

namespace qor {

// The messages of one conversion, each a Problem: of the input (no file: the importer names it;
// the row or line as `line`, and the column; 0 when it has none) or of the output file (named).
// The first ones are kept in full, the rest only counted, so that a file of a million bad rows
// does not give a million lines.
class ImportMessages {
 public:
  static constexpr size_t kShown = 20;

  void error(long row, long column, std::string text) {
    add(row, column, Severity::kError, std::move(text));
  }
  void warning(long row, long column, std::string text) {
    add(row, column, Severity::kWarning, std::move(text));
  }
  // Kept whatever came before: it says why nothing was written into `file`.
  void outputError(std::string file, std::string text) {
    ++errors_;
    shown_.push_back({std::move(file), 0, 0, Severity::kError, std::move(text)});
  }
  long errorCount() const { return errors_; }
  long warningCount() const { return warnings_; }
  // The messages kept, errors and warnings in the order they came.
  const std::vector<Problem>& shown() const { return shown_; }

 private:
  void add(long row, long column, Severity severity, std::string text) {
    const bool warning = severity == Severity::kWarning;
    (warning ? warnings_ : errors_) += 1;
    long& kept = warning ? shownWarnings_ : shownErrors_;
    if (kept >= static_cast<long>(kShown)) return;
    ++kept;
    shown_.push_back({std::string(), row, column, severity, std::move(text)});
  }

  std::vector<Problem> shown_;
  long errors_ = 0;
  long warnings_ = 0;
  long shownErrors_ = 0;
  long shownWarnings_ = 0;
};

}  // namespace qor

#endif  // QOR_CONVERT_IMPORT_MESSAGE_H_
