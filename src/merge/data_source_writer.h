#ifndef QOR_MERGE_DATA_SOURCE_WRITER_H_
#define QOR_MERGE_DATA_SOURCE_WRITER_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "merge/data_source.h"

namespace qor {

// What a value line holds that the data source cannot carry to the run that reads it.
enum class LineProblem {
  kNone,
  kEndOfData,   // byte 26: the reader stops there
  kLineEnd,     // a CR or LF: it would end or change the line
  kControl,     // another byte below 32, or 127: the run would print or misread it
  kMarkerByte,  // letter mode, byte 255: merge.tmp ends a value at it
};

struct LineCheck {
  LineProblem problem = LineProblem::kNone;
  size_t offset = 0;  // where the offending byte lies in the line
};

// The first byte of `line` (one line of a value or a field name, no line end) that a data
// source read in `mode` would not give back to the run as it stands.
LineCheck checkLine(std::string_view line, ReadMode mode);

// Writes data-source records in the form DataSource reads, into `out`: every line a marker and
// its content, ended by CR LF; "-" a field goes on, "+" a field ends, "*" the record ends.
// A value's lines are joined by CR LF, as joinedValue() gives them; the caller checks them with
// checkLine() first, since the writer stores whatever it is given.
class DataSourceWriter {
 public:
  explicit DataSourceWriter(std::string* out) : out_(out) {}

  // The header record: one line per name, the last one ending the record. At least one name.
  void writeHeader(const std::vector<std::string>& names);
  // A data record of `values`, at least one; a value holding CR LF becomes a field of several
  // lines.
  void writeRecord(const std::vector<std::string>& values);

 private:
  void writeField(std::string_view value, bool last);

  std::string* out_;
};

}  // namespace qor

#endif  // QOR_MERGE_DATA_SOURCE_WRITER_H_
