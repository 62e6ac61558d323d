#ifndef QOR_MERGE_FIELD_FORMAT_H_
#define QOR_MERGE_FIELD_FORMAT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace qor {

// For tests (the letter output calls formatFieldInto): lays a paragraph out in a column: breaks it
// at blanks into lines of `width` visible bytes (indent blanks included), indents the first line
// (indent > 0) or the following ones (indent < 0), and aligns each line by `code` ("E", "L", "I"
// pad right, "N" pads with dashes, "D", "R" pad left, "C" centres, "A", "B" widen the gaps; case
// ignored; anything else leaves the lines unpadded). Bytes below 32 take no width. `text` is
// replaced by the lines concatenated. A line whose width is not above its indent takes one visible
// byte, so the layout always ends.
void formatField(std::string& text, int16_t indent, int16_t width, const std::string& code);

// The same layout of `text` into `out` (emptied first, its storage kept, never aliasing `text`),
// for callers that lay many lines out: `align` is the code's one byte in upper case, or 0 for a
// code of another length. True when `text` holds a byte below 32 (the layout adds none).
bool formatFieldInto(std::string_view text, int16_t indent, int16_t width, char align,
                     std::string* out);

}  // namespace qor

#endif  // QOR_MERGE_FIELD_FORMAT_H_
