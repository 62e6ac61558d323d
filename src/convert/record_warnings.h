#ifndef QOR_CONVERT_RECORD_WARNINGS_H_
#define QOR_CONVERT_RECORD_WARNINGS_H_

#include <string>
#include <string_view>
#include <vector>

#include "base/code_page.h"
#include "convert/import_message.h"
#include "merge/data_source.h"

namespace qor {

// The label line a field name fills, 0 to 4, or -1: "DES0" to "DES4" in any letter case.
int labelLineOf(std::string_view name);

// Finds in the rows of an import what the merge program reads without complaint and then prints
// wrong or not at all, and says so as a warning (an error when `strict`) at the row and column,
// with what the merge will do: a DESLANG that is empty or none of the four codes, a DESMAIL that
// the print program would not mail (by its own test), a row with fewer cells than the header, a
// label line's value with line breaks.
class RecordWarnings {
 public:
  RecordWarnings(ReadMode mode, bool strict, const Cp850ToUtf8& toUtf8)
      : mode_(mode), strict_(strict), toUtf8_(toUtf8) {}

  // Takes the header's field names (code page 850); warns on row 1 of a language column the
  // letter run would not read.
  void bindHeader(const std::vector<std::string>& names, ImportMessages* messages);

  // Checks one row: `values` holds a value for every name, those from `present` on padded.
  void check(long row, size_t present, const std::vector<std::string>& values,
             ImportMessages* messages);

 private:
  void report(ImportMessages* messages, long row, size_t column, std::string text) const;

  const ReadMode mode_;
  const bool strict_;
  const Cp850ToUtf8& toUtf8_;
  std::vector<std::string> names_;
  size_t deslang_ = 0;  // DESLANG's column + 1; 0 for none
  size_t desmail_ = 0;  // DESMAIL's, the same way
};

}  // namespace qor

#endif  // QOR_CONVERT_RECORD_WARNINGS_H_
