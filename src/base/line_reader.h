#ifndef QOR_BASE_LINE_READER_H_
#define QOR_BASE_LINE_READER_H_

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/byte_scan.h"
#include "platform/host_fs.h"

namespace qor {

// Reads a text file line by line: a line ends at CR, an LF right after that CR belongs to the
// line end, an LF alone is an ordinary byte, and the byte 26 ends the data. The line end is not
// part of the line. A file that cannot be opened has no lines.
class LineReader {
 public:
  LineReader() = default;
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  bool open(const std::string& path);
  // Lines longer than `n` bytes are cut to their first `n`; the rest up to the line end is
  // skipped and lineWasCut() says so. 0, the default, keeps every line whole.
  void limitLineLength(size_t n) { limit_ = n; }
  // The last line read was cut to the limit.
  bool lineWasCut() const { return cut_; }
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
      const size_t k = findCarriageReturn(base, dataEnd_ - pos_);
      if (k < dataEnd_ - pos_) {
        if (pos_ + k + 1 < size_) {
          cut_ = limit_ != 0 && k > limit_;
          *line = std::string_view(base, cut_ ? limit_ : k);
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
  std::string buffer_;    // grown, never shrunk: the bytes after size_ are room for the next read
  size_t size_ = 0;       // bytes of buffer_ read from the file
  std::string spanning_;  // a line that a view cannot show in place
  size_t pos_ = 0;
  size_t dataEnd_ = 0;  // where the buffer's first byte 26 lies, or its size when it has none
  size_t limit_ = 0;    // longest line kept, 0 for no limit
  bool cut_ = false;
  bool eof_ = false;    // the file has no more bytes to give
  bool ended_ = false;  // the data has ended (end of file or byte 26)
};

// The lines of bytes held in memory, by the rules of LineReader, as the offset and length of each
// in `bytes`: for a file that a program puts together in memory rather than reading it back.
using LineSpans = std::vector<std::pair<size_t, size_t>>;
void splitLines(std::string_view bytes, LineSpans* lines);

}  // namespace qor

#endif  // QOR_BASE_LINE_READER_H_
