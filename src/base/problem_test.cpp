/*
 * Compares the whole output of formatProblem() with a table of expected texts, whose rows leave
 * out the column, the file, the program or the line in turn.
 */
#include "base/problem.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

TEST(FormatProblem, LeavesOutWhatAProblemDoesNotHave) {
  struct Case {
    const char* program;
    Problem problem;
    const char* shown;
  };
  // The inner lists fill Problem in member order, so reordering its members breaks these rows.
  const Case cases[] = {
      {"qorimport", {"a.csv", 3, 7, Severity::kWarning, "w"}, "qorimport: a.csv:3:7: warning: w"},
      {"qorprint", {"qorprint.tmp", 12, 0, Severity::kError, "e"},
       "qorprint: qorprint.tmp:12: error: e"},
      {"qorprint", {"", 0, 0, Severity::kError, "no file"}, "qorprint: error: no file"},
      {"", {"QORTMP", 0, 0, Severity::kWarning, "unset"}, "QORTMP: warning: unset"},
      // A column without a line says nothing: the file is named alone.
      {"qorimport", {"b.csv", 0, 4, Severity::kError, "x"}, "qorimport: b.csv: error: x"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatProblem(c.program, c.problem), c.shown);
}

}  // namespace
}  // namespace qor
