/*
 * Appends header and data records to the caller's string as marked lines, and separately scans one
 * line for the first byte that would not survive being read back.
 */
#include "merge/data_source_writer.h"

namespace qor {

LineCheck checkLine(std::string_view line, ReadMode mode) {
  for (size_t i = 0; i < line.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    // Bytes 26, 13 and 10 are also below 32, so they are tested before the general control case.
    if (c == 26) return {LineProblem::kEndOfData, i};
    if (c == 13 || c == 10) return {LineProblem::kLineEnd, i};
    if (c < 32 || c == 127) return {LineProblem::kControl, i};
    if (c == 255 && mode == ReadMode::kLetter) return {LineProblem::kMarkerByte, i};
  }
  return {};
}

void DataSourceWriter::writeHeader(const std::vector<std::string>& names) {
  for (size_t i = 0; i < names.size(); ++i) {
    out_->push_back(i + 1 == names.size() ? '*' : '+');
    out_->append(names[i]);
    out_->append("\r\n");
  }
}

void DataSourceWriter::writeRecord(const std::vector<std::string>& values) {
  for (size_t i = 0; i < values.size(); ++i) writeField(values[i], i + 1 == values.size());
}

void DataSourceWriter::writeField(std::string_view value, bool last) {
  size_t start = 0;
  for (;;) {
    const size_t end = value.find("\r\n", start);
    if (end == std::string_view::npos) break;
    out_->push_back('-');
    out_->append(value.substr(start, end - start));
    out_->append("\r\n");
    start = end + 2;
  }
  out_->push_back(last ? '*' : '+');
  // The text after the last CR LF gets a closing line even when empty: a value of just CR LF
  // becomes "-", then "+" or "*".
  out_->append(value.substr(start));
  out_->append("\r\n");
}

}  // namespace qor
