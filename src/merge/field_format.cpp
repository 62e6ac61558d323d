#include "merge/field_format.h"

#include <algorithm>

#include "app/text.h"

namespace qor {
namespace {

// Bytes are 0..255; beyond the end byteAt gives -1, which is below blank and never a blank.
bool belowBlank(int b) { return b < 32; }
bool aboveBlank(int b) { return b > 32; }

// Doubles blanks of the line that starts at `base` in `text` and runs to its end, one gap at a
// time from the left, until the line is `target` bytes long. `skip` leading bytes (the indent's
// magnitude) are never widened. Positions below are the line's own, 1-based as byteAt has them.
void widenGaps(std::string& text, size_t base, long skip, long target) {
  long s = skip + 1;
  long k = 2;
  while (static_cast<long>(text.size() - base) < target) {
    size_t found = text.find(' ', base + static_cast<size_t>(s + k - 1));
    if (found == std::string::npos) found = text.find(' ', base + static_cast<size_t>(skip));
    text.insert(found, 1, ' ');
    s = static_cast<long>(found - base) + 1;
    k = 2;
    while (byteAt(text, static_cast<long>(base) + s + k) == ' ') ++k;
  }
}

}  // namespace

void formatField(std::string& text, int16_t indent, int16_t width, const std::string& code) {
  const char align = code.size() == 1
                         ? static_cast<char>(toUpperAscii(static_cast<unsigned char>(code[0])))
                         : '\0';
  std::string result;
  formatFieldInto(text, indent, width, align, &result);
  text = std::move(result);
}

void formatFieldInto(std::string_view t, int16_t indent, int16_t width, char align,
                     std::string* out) {
  std::string& result = *out;
  result.clear();
  const long length = static_cast<long>(t.size());
  const long magnitude = indent < 0 ? -static_cast<long>(indent) : indent;
  // Most lines hold no byte below 32, and for them the visible bytes need no counting.
  unsigned char lowest = 255;
  for (char b : t) lowest = std::min(lowest, static_cast<unsigned char>(b));
  const bool anyControl = lowest < 32;
  long n = indent > 0 ? indent : 0;
  long c = 1;
  while (c <= length) {
    long j = width - n;
    if (j <= 0) j = 1;
    long i = 0;
    if (!anyControl) {
      i = std::min(j, length - c + 1);  // every byte takes its width
    } else {
      while (i != j && c + i <= length) {
        if (belowBlank(byteAt(t, c + i))) ++j;
        ++i;
      }
    }
    if (aboveBlank(byteAt(t, c + i - 1))) {
      while (c + i <= length && belowBlank(byteAt(t, c + i))) {
        ++j;
        ++i;
      }
    }
    long d = j;
    if (aboveBlank(byteAt(t, c + d))) {
      while (aboveBlank(byteAt(t, c + d)) && d > 0) {
        if (belowBlank(byteAt(t, c + d - 1))) --j;
        --d;
      }
    }
    if (belowBlank(byteAt(t, c + d)) && d > 0) {
      while (byteAt(t, c + d - 1) == ' ' && d > 0) --d;
    }
    if (d < 1) d = j;

    // The line is laid out in place at the end of the result; only widening needs it apart.
    const size_t lineStart = result.size();
    result.append(static_cast<size_t>(n), ' ');
    result.append(t.substr(static_cast<size_t>(c - 1), static_cast<size_t>(d)));
    j += n;
    const long spare = j - static_cast<long>(result.size() - lineStart);
    switch (align) {
      case 'E':
      case 'L':
      case 'I':
        result.append(static_cast<size_t>(spare), ' ');
        break;
      case 'N':
        result.append(static_cast<size_t>(spare), '-');
        break;
      case 'D':
      case 'R':
        result.insert(lineStart, static_cast<size_t>(spare), ' ');
        break;
      case 'C':
        result.insert(lineStart, static_cast<size_t>(spare / 2), ' ');
        result.append(static_cast<size_t>((spare + 1) / 2), ' ');
        break;
      case 'A':
      case 'B':
        // The last line of a paragraph is never widened.
        if (result.find(' ', lineStart + static_cast<size_t>(magnitude)) != std::string::npos &&
            length > c + d) {
          widenGaps(result, lineStart, magnitude, j);
        }
        break;
      default:
        break;
    }
    c += d;
    while (byteAt(t, c) == ' ') ++c;
    n = indent < 0 ? magnitude : 0;
  }
}

}  // namespace qor
