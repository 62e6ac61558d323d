#ifndef QOR_APP_TEXT_H_
#define QOR_APP_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/host_fs.h"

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

// Reads a text file line by line: a line ends at CR, an LF right after that CR belongs to the
// line end, an LF alone is an ordinary byte, and the byte 26 ends the data. The line end is not
// part of the line. A file that cannot be opened has no lines.
class LineReader {
 public:
  LineReader() = default;
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  bool open(const std::string& path);
  bool isOpen() const { return file_.isOpen(); }
  bool missing() const { return file_.missing(); }
  // The next line into `line`; false at the end of the data.
  bool readLine(std::string* line);
  // The same as a view of the reader's own bytes, valid until the next call: most lines lie
  // whole in the buffer and need no copy. Inline, as it is called once a line.
  bool readLine(std::string_view* line) {
    // A line whose CR and the byte after it are already in the buffer, with no byte 26 before
    // the CR, is shown where it lies; any other goes through the copying reader.
    if (!ended_ && pos_ < dataEnd_) {
      const char* base = buffer_.data() + pos_;
      const void* cr = std::memchr(base, '\r', dataEnd_ - pos_);
      if (cr != nullptr) {
        const size_t k = static_cast<size_t>(static_cast<const char*>(cr) - base);
        if (pos_ + k + 1 < size_) {
          *line = std::string_view(base, k);
          pos_ += k + 1;
          if (buffer_[pos_] == '\n') ++pos_;
          return true;
        }
      }
    }
    return readSpanningLine(line);
  }
  // True when a read error (not the end of the file) stopped the data.
  bool failed() const { return file_.failed(); }
  // Starts again at the file's first byte.
  void rewind();
  void close();

 private:
  bool fill();
  // readLine for a line that the buffer does not hold whole: a copy in spanning_.
  bool readSpanningLine(std::string_view* line);

  InputFile file_;
  std::string buffer_;  // grown, never shrunk: the bytes after size_ are room for the next read
  size_t size_ = 0;     // bytes of buffer_ read from the file
  std::string spanning_;  // a line that a view cannot show in place
  size_t pos_ = 0;
  size_t dataEnd_ = 0;  // where the buffer's first byte 26 lies, or its size when it has none
  bool eof_ = false;    // the file has no more bytes to give
  bool ended_ = false;  // the data has ended (end of file or byte 26)
};

}  // namespace qor

#endif  // QOR_APP_TEXT_H_
