#ifndef QOR_BASE_TEXT_H_
#define QOR_BASE_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qor {

// The byte at 1-based position `p` of `s`, or -1 when `p` is 0 or beyond the end. Bytes are
// returned as 0..255.
inline int byteAt(std::string_view s, long p) {
  if (p < 1 || static_cast<size_t>(p) > s.size()) return -1;
  return static_cast<unsigned char>(s[static_cast<size_t>(p - 1)]);
}

// Bytes `from`..`to` (1-based, inclusive) of `s`, as far as `s` reaches; empty when `from` is 0
// or beyond the end.
std::string substring(std::string_view s, long from, long to);

// Only the byte 32 counts as a blank.
std::string trimLeftBlanks(std::string_view s);
std::string trimRightBlanks(std::string_view s);
std::string trimBlanks(std::string_view s);

// Changes only A-Z / a-z; every other byte, those above 127 included, stays.
std::string toUpperAscii(std::string_view s);
std::string toLowerAscii(std::string_view s);
inline unsigned char toUpperAscii(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}
bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b);

// The system's one number reader: from 0-based offset `start`, blanks, tabs, CR and LF are
// skipped; an optional sign, digits and an optional decimal point with digits are read; reading
// stops at the first byte that does not fit. No digits read as 0. `end`, when given, receives
// the offset just past what was read (`start` after the skipped bytes when no number was found).
double readNumber(std::string_view s, size_t start = 0, size_t* end = nullptr);
// Where the number readNumber reads from `start` ends, without reading its value.
size_t numberEnd(std::string_view s, size_t start = 0);

// Rounds to the nearest whole number, halves to the even neighbour, and clamps the result to
// the range of a signed 16-bit integer.
int16_t roundToInt16(double value);

// readNumber followed by roundToInt16: how every option, directive and definition is stored.
inline int16_t readInt16(std::string_view s, size_t start = 0) {
  return roundToInt16(readNumber(s, start));
}

}  // namespace qor

#endif  // QOR_BASE_TEXT_H_
