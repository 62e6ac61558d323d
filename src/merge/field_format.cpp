#include "merge/field_format.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/byte_scan.h"
#include "base/text.h"

namespace qor {
namespace {

// Bytes are 0..255; beyond the end byteAt gives -1, which is below blank and never a blank.
bool belowBlank(int b) { return b < 32; }
bool aboveBlank(int b) { return b > 32; }

// Widens the line that starts at `base` in `text` and runs to its end to `target` bytes by
// adding blanks to its gaps (runs of blanks), one gap at a time from the left and round again.
// The first round starts with the gap that reaches beyond the third byte after the `skip`
// leading bytes (the indent's magnitude), which are never widened; the rounds after it take the
// gaps from the first, and their blanks are shared out at once, each gap taking all of its own
// in one move of the bytes after it. The line's storage grows once.
void widenGaps(std::string& text, size_t base, long skip, long target) {
  const size_t from = base + static_cast<size_t>(skip);
  size_t end = text.size();
  if (target <= static_cast<long>(end - base) || from >= end) return;
  size_t left = base + static_cast<size_t>(target) - end;  // blanks still to add
  text.resize(base + static_cast<size_t>(target));
  char* d = text.data();  // the bytes after the line's end are zero, which ends any gap
  // Puts `add` blanks at `p`, moving the rest of the line right.
  auto widenAt = [&](size_t p, size_t add) {
    std::memmove(d + p + add, d + p, end - p);
    std::memset(d + p, ' ', add);
    end += add;
    left -= add;
  };
  // The gaps that end before the third byte are left out of the first round.
  size_t gaps = 0;
  for (size_t p = from; p < end && p < from + 2; ++p) gaps += d[p] == ' ' && d[p + 1] != ' ';
  size_t p = std::min(from + 2, end);
  while (left > 0) {
    const void* blank = std::memchr(d + p, ' ', end - p);
    if (blank == nullptr) break;
    p = static_cast<size_t>(static_cast<const char*>(blank) - d);
    while (d[p] == ' ') ++p;
    widenAt(p, 1);
    p += 1;
    ++gaps;
  }
  if (left == 0 || gaps == 0) return;
  const size_t each = left / gaps;
  const size_t more = left % gaps;  // the gaps from the first that take one blank beyond `each`
  p = from;
  for (size_t gap = 0; gap < gaps; ++gap) {
    p = static_cast<size_t>(static_cast<const char*>(std::memchr(d + p, ' ', end - p)) - d);
    while (d[p] == ' ') ++p;
    const size_t add = each + (gap < more ? 1 : 0);
    if (add > 0) widenAt(p, add);
    p += add;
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

bool formatFieldInto(std::string_view t, int16_t indent, int16_t width, char align,
                     std::string* out) {
  std::string& result = *out;
  result.clear();
  const long length = static_cast<long>(t.size());
  const long magnitude = indent < 0 ? -static_cast<long>(indent) : indent;
  // Most lines hold no byte below 32, and for them the visible bytes need no counting.
  const bool anyControl = anyBelowBlank(t);
  long n = indent > 0 ? indent : 0;
  long c = 1;
  while (c <= length) {
    long j = width - n;
    if (j <= 0) j = 1;
    long i = 0;
    if (!anyControl) {
      i = std::min(j, length - c + 1);  // every byte takes its width
    } else {
      // Each byte below 32 among those taken makes room for one more, so they are taken in
      // runs up to the width reached so far.
      while (i != j && c + i <= length) {
        const long take = std::min(j - i, length - (c + i) + 1);
        j += static_cast<long>(
            countBelowBlank(t.substr(static_cast<size_t>(c - 1 + i), static_cast<size_t>(take))));
        i += take;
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

    // The line is laid out in place at the end of the result: its blanks first, in one go, and
    // its text copied over them where the alignment puts it; only widening needs it apart.
    const size_t lineStart = result.size();
    const long taken = std::min(d, length - c + 1);  // the text may end before d bytes
    j += n;
    const long spare = j - (n + taken);
    long before = n;  // blanks before the text
    long after = 0;   // padding after it
    switch (align) {
      case 'E':
      case 'L':
      case 'I':
      case 'N':
        after = spare;
        break;
      case 'D':
      case 'R':
        before += spare;
        break;
      case 'C':
        before += spare / 2;
        after = (spare + 1) / 2;
        break;
      default:
        break;
    }
    result.append(static_cast<size_t>(before + taken + after), ' ');
    std::memcpy(result.data() + lineStart + before, t.data() + (c - 1), static_cast<size_t>(taken));
    if (align == 'N') {
      std::memset(result.data() + lineStart + before + taken, '-', static_cast<size_t>(after));
    }
    // The last line of a paragraph is never widened.
    if ((align == 'A' || align == 'B') &&
        result.find(' ', lineStart + static_cast<size_t>(magnitude)) != std::string::npos &&
        length > c + d) {
      widenGaps(result, lineStart, magnitude, j);
    }
    c += d;
    while (byteAt(t, c) == ' ') ++c;
    n = indent < 0 ? magnitude : 0;
  }
  return anyControl;
}

}  // namespace qor
