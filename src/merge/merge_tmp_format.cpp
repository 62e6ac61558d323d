/*
 * Builds the text of merge.tmp entries by appending to the caller's string, which keeps what it
 * already holds.
 */
#include "merge/merge_tmp_format.h"

namespace qor {
namespace merge_tmp_format {

void appendNameLine(std::string_view name, std::string* out) {
  out->push_back(kNameMark);
  out->append(name);
  out->append("\r\n");
}

void appendValueLine(std::string_view text, bool last, std::string* out) {
  if (!text.empty() && text[0] == kNameMark) {
    // The blank replaces the mark, so the text keeps its length; a mark further in stays.
    out->push_back(' ');
    text.remove_prefix(1);
  }
  out->append(text);
  if (last) out->push_back(kValueEnd);
  out->append("\r\n");
}

void appendEntry(std::string_view name, std::string_view value, std::string* out) {
  appendNameLine(name, out);
  appendValueLine(value, true, out);
}

}  // namespace merge_tmp_format
}  // namespace qor
