#include "merge/field_format.h"

#include "app/text.h"

namespace qor {
namespace {

// Bytes are 0..255; beyond the end byteAt gives -1, which is below blank and never a blank.
bool belowBlank(int b) { return b < 32; }
bool aboveBlank(int b) { return b > 32; }

// Doubles blanks of `line`, one gap at a time from the left, until it is `target` bytes long.
// `skip` leading bytes (the indent's magnitude) are never widened.
void widenGaps(std::string& line, long skip, long target) {
  long s = skip + 1;
  long k = 2;
  while (static_cast<long>(line.size()) < target) {
    size_t found = line.find(' ', static_cast<size_t>(s + k - 1));
    if (found == std::string::npos) found = line.find(' ', static_cast<size_t>(skip));
    s = static_cast<long>(found) + 1;
    line.insert(found, 1, ' ');
    k = 2;
    while (byteAt(line, s + k) == ' ') ++k;
  }
}

}  // namespace

void formatField(std::string& text, int16_t indent, int16_t width, const std::string& code) {
  const std::string t = std::move(text);
  const std::string upper = toUpperAscii(code);
  const char align = upper.size() == 1 ? upper[0] : '\0';
  const long length = static_cast<long>(t.size());
  const long magnitude = indent < 0 ? -static_cast<long>(indent) : indent;
  std::string result;
  result.reserve(t.size() + 128);
  long n = indent > 0 ? indent : 0;
  long c = 1;
  while (c <= length) {
    long j = width - n;
    if (j <= 0) j = 1;
    long i = 0;
    while (i != j && c + i <= length) {
      if (belowBlank(byteAt(t, c + i))) ++j;
      ++i;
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
    result.append(t, static_cast<size_t>(c - 1), static_cast<size_t>(d));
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
          std::string line = result.substr(lineStart);
          widenGaps(line, magnitude, j);
          result.replace(lineStart, std::string::npos, line);
        }
        break;
      default:
        break;
    }
    c += d;
    while (byteAt(t, c) == ' ') ++c;
    n = indent < 0 ? magnitude : 0;
  }
  text = std::move(result);
}

}  // namespace qor
