#include "spool/spool_writer.h"

#include <algorithm>
#include <cstring>

namespace qor {

bool SpoolWriter::open(const std::string& path, std::string_view device, const SpoolWatch* watch) {
  file_.close();
  tally_ = Tally();
  watch_ = watch;
  cut_ = false;
  // Emptied and written in place, not published: the print program is told whether it is
  // whole, and forcing a spool of hundreds of megabytes to the disk would outlast the merge.
  const bool created = file_.create(path);
  file_.writeInBackground();  // a mailing's spool runs to hundreds of megabytes
  file_.write("DEVICE");
  file_.write(device);
  file_.write("\r\n");
  return created;
}

void SpoolWriter::openInMemory(std::string* bytes) {
  file_.close();
  tally_ = Tally();
  watch_ = nullptr;
  cut_ = false;
  linesUsed_ = 0;
  pageLength_ = 0;
  file_.createInMemory(bytes);
}

namespace {

// Where the first line at or after `from` that begins with `head` starts in `bytes`, which
// begin a line: a line begins after a CR, and after an LF that follows a CR, as the line
// reader has it. npos when none does.
size_t findLineStart(std::string_view bytes, std::string_view head, size_t from) {
  for (size_t at = bytes.find(head, from); at != std::string_view::npos;
       at = bytes.find(head, at + 1)) {
    if (at == 0 || bytes[at - 1] == '\r' ||
        (bytes[at - 1] == '\n' && at >= 2 && bytes[at - 2] == '\r')) {
      return at;
    }
  }
  return std::string_view::npos;
}

}  // namespace

void SpoolWriter::watchPiece(const Piece& piece) {
  const std::string_view bytes = piece.bytes;
  if (!cut_ && watch_->keptPages >= 0 && tally_.pages + piece.pages > watch_->keptPages) {
    // The file ends before the piece's PAGE line of the first page past the kept ones.
    size_t at = 0;
    for (int64_t page = tally_.pages; at != std::string_view::npos; ++page) {
      at = findLineStart(bytes, "PAGE", at);
      if (page == watch_->keptPages) break;
      if (at != std::string_view::npos) ++at;
    }
    file_.write(bytes.substr(0, at));
    cutFile();
  }
  if (!watch_->send) return;
  size_t at = 0;
  for (int64_t found = 0; found < piece.documents; ++found) {
    at = findLineStart(bytes, "SEND", at);
    if (at == std::string_view::npos) break;
    at += 4;
    const size_t end = std::min(bytes.find('\r', at), bytes.size());
    watch_->send(bytes.substr(at, end - at));
    at = end;
  }
}

void SpoolWriter::cutFile() {
  const bool opened = file_.isOpen();
  keptWhole_ = file_.close() && opened;
  cut_ = true;
  if (watch_->kept) watch_->kept();
}

void SpoolWriter::writePiece(const Piece& piece) {
  if (watch_ != nullptr) watchPiece(piece);
  file_.write(piece.bytes);
  tally_.pages += piece.pages;
  tally_.documents += piece.documents;
  tally_.mailed += piece.mailed;
  if (piece.pages > 0) {
    linesUsed_ = piece.linesUsed;
    pageLength_ = piece.pageLength;
  }
}

namespace {

// A block of a fixed size, put together in a local array so that it is done in one vector step
// with no check of whether `text` and `out` overlap.
template <size_t kSize>
void putBlankedBlock(const char* text, char* out) {
  char block[kSize];
  for (size_t i = 0; i < kSize; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    block[i] = SpoolWriter::blankedInText(c) ? ' ' : static_cast<char>(c);
  }
  std::memcpy(out, block, kSize);
}

}  // namespace

// Sixteen bytes at a time. The last block ends at the text's end and may cover bytes already
// done, which only blanks them again.
void SpoolWriter::putBlanked(std::string_view text, char* out) {
  const char* in = text.data();
  const size_t n = text.size();
  if (n >= 16) {
    size_t i = 0;
    do {
      putBlankedBlock<16>(in + i, out + i);
      i += 16;
    } while (i + 16 <= n);
    if (i < n) putBlankedBlock<16>(in + n - 16, out + n - 16);
  } else if (n >= 8) {
    putBlankedBlock<8>(in, out);
    putBlankedBlock<8>(in + n - 8, out + n - 8);
  } else {
    for (size_t i = 0; i < n; ++i) putBlankedBlock<1>(in + i, out + i);
  }
}

size_t SpoolWriter::putNumber(int16_t n, char* out) {
  if (isShortNumber(n)) return putShortNumber(n, out);
  int v = n < 0 ? -static_cast<int>(n) : n;
  char digits[8];
  int k = 0;
  do {
    digits[k++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0);
  size_t used = 0;
  out[used++] = n < 0 ? '-' : ' ';
  while (k > 0) out[used++] = digits[--k];
  out[used++] = ' ';
  return used;
}

void SpoolWriter::writeLine(std::string_view head, std::string_view text) {
  const size_t size = head.size() + text.size() + 2;
  if (size > OutputFile::kBufferSize) {
    file_.write(head);
    file_.write(text);
    file_.write("\r\n");
    return;
  }
  char* line = file_.reserve(size);
  std::memcpy(line, head.data(), head.size());
  std::memcpy(line + head.size(), text.data(), text.size());
  line[size - 2] = '\r';
  line[size - 1] = '\n';
  file_.commit(size);
}

void SpoolWriter::writeNumber(int16_t n) {
  char rendered[8];
  file_.write(std::string_view(rendered, putNumber(n, rendered)));
}

void SpoolWriter::writePage(int16_t length) {
  if (watch_ != nullptr && !cut_ && watch_->keptPages >= 0 && tally_.pages >= watch_->keptPages) {
    cutFile();
  }
  ++tally_.pages;
  file_.write("PAGE");
  writeNumber(length);
  file_.write("\r\n");
  pageLength_ = length;
  linesUsed_ = 0;
}

void SpoolWriter::writeSend(std::string_view text) {
  ++tally_.documents;
  // The mail address is the SEND line's first part, up to a comma.
  const std::string_view address = text.substr(0, text.find(','));
  if (address.find_first_not_of(' ') != std::string_view::npos) ++tally_.mailed;
  writeLine("SEND", text);
  // A reader's line ends at a CR, which the merge engine's SEND texts never hold.
  if (watch_ != nullptr && watch_->send) watch_->send(text.substr(0, text.find('\r')));
}

void SpoolWriter::writeAnyText(int16_t column, std::string_view text, int16_t advance) {
  if (linesUsed_ >= pageLength_) writePage(pageLength_);
  const size_t kEdges = 2 * 7 + 4;  // two numbers, two commas, CR LF
  if (text.size() + kEdges > OutputFile::kBufferSize) {
    writeNumber(column);
    file_.write(',');
    for (char c : text) file_.write(blankedInText(static_cast<unsigned char>(c)) ? ' ' : c);
    file_.write(',');
    writeNumber(advance);
    file_.write("\r\n");
  } else {
    // A line of ordinary length is put together where the file's buffer holds it.
    char* line = file_.reserve(text.size() + kEdges);
    size_t used = putNumber(column, line);
    line[used++] = ',';
    putBlanked(text, line + used);
    used += text.size();
    line[used++] = ',';
    used += putNumber(advance, line + used);
    line[used++] = '\r';
    line[used++] = '\n';
    file_.commit(used);
  }
  linesUsed_ = static_cast<int16_t>(linesUsed_ + advance);
}

bool SpoolWriter::close() {
  const SpoolWatch* watch = watch_;
  watch_ = nullptr;  // what follows a close is no more of the spool
  if (cut_) return keptWhole_;
  const bool opened = file_.isOpen();
  const bool whole = file_.close() && opened;
  if (watch != nullptr && watch->kept) watch->kept();
  return whole;
}

}  // namespace qor
