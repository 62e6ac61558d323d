#ifndef QOR_BASE_PROBLEM_H_
#define QOR_BASE_PROBLEM_H_

#include <string>
#include <string_view>

namespace qor {

enum class Severity { kWarning, kError };

// One problem a program reports to the person who runs it: where (a file as the host names it,
// the name of an environment variable, or nothing), on which line and column (0 for the whole
// file or line), how bad, and what it is and what to do, worded for that person. The check's
// findings, the importer's messages, the spool reader's problems and the print run's report
// are all of this one shape.
struct Problem {
  std::string file;
  long line = 0;
  long column = 0;
  Severity severity = Severity::kError;
  std::string message;
};

// "program: file:line:column: error: message" (or "warning: "): the program, the file, the line
// and the column each left out when empty or 0 (the column also when the line is).
std::string formatProblem(std::string_view program, const Problem& problem);

}  // namespace qor

#endif  // QOR_BASE_PROBLEM_H_
