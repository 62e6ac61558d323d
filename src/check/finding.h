#ifndef QOR_CHECK_FINDING_H_
#define QOR_CHECK_FINDING_H_

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "base/problem.h"

namespace qor {

// The findings of one check, in the order found, each a Problem (a host path or the name of an
// environment variable, the line or 0, how bad, what it means and what to do). A finding made
// again (a file included twice shows its mistakes twice) is kept once.
class FindingList {
 public:
  void add(std::string file, long line, Severity severity, std::string message);
  void error(std::string file, long line, std::string message) {
    add(std::move(file), line, Severity::kError, std::move(message));
  }
  void warning(std::string file, long line, std::string message) {
    add(std::move(file), line, Severity::kWarning, std::move(message));
  }

  const std::vector<Problem>& all() const { return findings_; }
  int errors() const { return errors_; }
  int warnings() const { return static_cast<int>(findings_.size()) - errors_; }
  // 0 no findings, 1 warnings only, 2 errors.
  int exitStatus() const;

 private:
  std::vector<Problem> findings_;
  std::set<std::string> made_;  // formatProblem of each finding kept
  int errors_ = 0;
};

// A text quoted for a message: printable ASCII as it stands, every other byte (and the double
// quote) as \xNN, so that a finding shows exactly the bytes it is about.
std::string quoted(const std::string& bytes);

}  // namespace qor

#endif  // QOR_CHECK_FINDING_H_
