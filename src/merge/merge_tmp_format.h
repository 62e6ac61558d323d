#ifndef QOR_MERGE_MERGE_TMP_FORMAT_H_
#define QOR_MERGE_MERGE_TMP_FORMAT_H_

#include <string>
#include <string_view>

namespace qor {

// How merge.tmp holds a record, for its writer (MergeTmpWriter) and its reader (MergeTmpReader).
// An entry is a name line, byte 127 followed by the name, then the value lines; the last value
// line holds byte 255 after its text, and what follows that byte on its line is no part of the
// value. Lines end with CR LF and are read by the line rules of LineReader.
namespace merge_tmp_format {

constexpr char kNameMark = '\x7f';
constexpr char kValueEnd = '\xff';

// Appends the name line of an entry.
void appendNameLine(std::string_view name, std::string* out);

// Appends a value line, the value's last when `last`. A value line that would begin with byte
// 127 begins with a blank instead: a value cannot start an entry of its own.
void appendValueLine(std::string_view text, bool last, std::string* out);

// An entry of one value line.
void appendEntry(std::string_view name, std::string_view value, std::string* out);

// Whether a line of the file is a name line; its name is the rest of it.
inline bool isNameLine(std::string_view line) { return !line.empty() && line[0] == kNameMark; }

// Cuts a value line at its byte 255: true when it had one, which makes it the value's last line.
inline bool cutAtValueEnd(std::string_view* text) {
  const size_t end = text->find(kValueEnd);
  if (end == std::string_view::npos) return false;
  *text = text->substr(0, end);
  return true;
}

}  // namespace merge_tmp_format
}  // namespace qor

#endif  // QOR_MERGE_MERGE_TMP_FORMAT_H_
