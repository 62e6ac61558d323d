#ifndef QOR_PRINT_PRINT_REPORT_H_
#define QOR_PRINT_PRINT_REPORT_H_

#include <chrono>
#include <mutex>
#include <ostream>
#include <string>

#include "base/problem.h"

namespace qor {

// The report of a print run on the standard error: problems as they are found, the counts at
// the end, a progress line on a terminal. The run's workers report too, so every call locks.
class PrintReport {
 public:
  explicit PrintReport(std::ostream& err) : err_(err) {}
  void problem(const Problem& problem);
  // An error about `where`, the file (and line) concerned, or about nothing when it is empty.
  void problem(const std::string& where, const std::string& what);
  // A warning about `where`: the run goes on, and its exit status does not count it.
  void warning(const std::string& where, const std::string& what);
  void line(const std::string& text);
  // A progress line, only on a terminal and at most four times a second.
  void progress(bool terminal, const std::string& text);
  int problems() const;

 private:
  void clearLine();

  std::ostream& err_;
  mutable std::mutex mutex_;
  int problems_ = 0;
  bool shown_ = false;
  std::chrono::steady_clock::time_point lastShown_;
};

}  // namespace qor

#endif  // QOR_PRINT_PRINT_REPORT_H_
