/*
 * Builds the text from left to right, each optional part bringing its own separator, so a part
 * left out leaves no stray colon.
 */
#include "base/problem.h"

namespace qor {

std::string formatProblem(std::string_view program, const Problem& problem) {
  std::string out;
  if (!program.empty()) {
    out += program;
    out += ": ";
  }
  if (!problem.file.empty()) {
    out += problem.file;
    if (problem.line > 0) {
      out += ":" + std::to_string(problem.line);
      if (problem.column > 0) out += ":" + std::to_string(problem.column);
    }
    out += ": ";
  }
  out += problem.severity == Severity::kError ? "error: " : "warning: ";
  return out + problem.message;
}

}  // namespace qor
