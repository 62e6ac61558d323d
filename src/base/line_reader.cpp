/*
 * Splits data into lines, either from a file in chunks or from bytes already in memory. The
 * copying readLine() gathers a line piece by piece and calls fill() whenever the buffer runs out;
 * the view reader falls back on it through readSpanningLine(). splitLines() applies the same line
 * rules in one pass.
 */
#include "base/line_reader.h"

#include <algorithm>

namespace qor {

bool LineReader::open(const std::string& path) {
  close();
  return file_.open(path);
}

// Moves the unread bytes to the front and reads up to 64 KB behind them. Pointers into buffer_ do
// not outlive this call, as bytes move and the string may be reallocated.
bool LineReader::fill() {
  if (eof_) return false;
  if (pos_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + pos_, size_ - pos_);
    size_ -= pos_;
    pos_ = 0;
  }
  const size_t chunk = 64 * 1024;
  if (buffer_.size() < size_ + chunk) buffer_.resize(size_ + chunk);
  size_t got = file_.read(&buffer_[size_], chunk);
  size_ += got;
  if (got == 0) eof_ = true;
  // Searched anew each time, since the move changes every offset.
  const void* eof = std::memchr(buffer_.data(), 26, size_);
  dataEnd_ =
      eof == nullptr ? size_ : static_cast<size_t>(static_cast<const char*>(eof) - buffer_.data());
  return got > 0;
}

bool LineReader::readLine(std::string* line) {
  line->clear();
  cut_ = false;
  if (ended_ || !file_.isOpen()) return false;
  bool any = false;
  for (;;) {
    // At the end of the file an unended last line is still returned once; ended_ makes the next
    // call return false.
    if (pos_ >= size_ && !fill()) {
      ended_ = true;
      return any;
    }
    const char* base = buffer_.data() + pos_;
    size_t avail = size_ - pos_;
    // The line ends at the first CR or at a byte 26 before it.
    const void* cr = std::memchr(base, '\r', avail);
    size_t k = cr == nullptr ? avail : static_cast<size_t>(static_cast<const char*>(cr) - base);
    if (const void* eof = std::memchr(base, 26, k)) {
      k = static_cast<size_t>(static_cast<const char*>(eof) - base);
    }
    size_t keep = k;
    // With a limit of 1000, a line of 200000 bytes keeps 1000 from its first pieces and 0 from the
    // later ones, but pos_ still passes over them all.
    if (limit_ != 0 && line->size() + k > limit_) {
      keep = limit_ - line->size();
      cut_ = true;
    }
    line->append(base, keep);
    any = true;
    pos_ += k;
    if (k == avail) continue;  // the line goes on in the next chunk
    // The byte 26 is not stepped over, and with nothing before it there is no last empty line.
    if (buffer_[pos_] == 26) {
      ended_ = true;
      return line->size() > 0;
    }
    ++pos_;  // the CR
    // The CR was the buffer's last byte, so the next chunk must be read to see whether an LF
    // belongs to it.
    if (pos_ >= size_) fill();
    if (pos_ < size_ && buffer_[pos_] == '\n') ++pos_;
    return true;
  }
}

bool LineReader::readSpanningLine(std::string_view* line) {
  const bool any = readLine(&spanning_);
  *line = spanning_;
  return any;
}

void LineReader::rewind() {
  file_.rewind();
  size_ = 0;
  pos_ = 0;
  dataEnd_ = 0;
  eof_ = false;
  // Without an open file the reader stays at its end. The line limit is kept here and in close(),
  // so it may be set before open().
  ended_ = !file_.isOpen();
}

void LineReader::close() {
  file_.close();
  buffer_.clear();
  size_ = 0;
  pos_ = 0;
  dataEnd_ = 0;
  eof_ = false;
  ended_ = false;
}

void splitLines(std::string_view bytes, LineSpans* lines) {
  lines->clear();
  const char* const data = bytes.data();
  // find() gives npos when there is no byte 26, and the minimum is then the whole size.
  const size_t size = std::min(bytes.size(), bytes.find('\x1a'));
  size_t pos = 0;
  while (pos < size) {
    const void* cr = std::memchr(data + pos, '\r', size - pos);
    if (cr == nullptr) {  // an unended last line
      lines->emplace_back(pos, size - pos);
      break;
    }
    const size_t end = static_cast<size_t>(static_cast<const char*>(cr) - data);
    // For "a\r\nb" the spans are (0, 1) and then (3, 1).
    lines->emplace_back(pos, end - pos);
    pos = end + 1;
    if (pos < size && data[pos] == '\n') ++pos;
  }
}

}  // namespace qor
