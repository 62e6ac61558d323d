#include "spool/spool_writer.h"

namespace qor {

void SpoolWriter::open(const std::string& path, std::string_view device) {
  file_.close();
  file_.create(path);
  file_.write("DEVICE");
  file_.write(device);
  file_.write("\r\n");
}

namespace {

// Sign (blank or "-"), digits, one blank, into `out`; returns the length (at most 7).
size_t renderNumber(int16_t n, char* out) {
  char digits[8];
  int k = 0;
  int v = n < 0 ? -static_cast<int>(n) : n;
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

bool blankedInText(unsigned char c) { return c < 32 || c == 127 || c == 255; }

}  // namespace

void SpoolWriter::writeNumber(int16_t n) {
  char rendered[8];
  file_.write(std::string_view(rendered, renderNumber(n, rendered)));
}

void SpoolWriter::writePage(int16_t length) {
  file_.write("PAGE");
  writeNumber(length);
  file_.write("\r\n");
  pageLength_ = length;
  linesUsed_ = 0;
}

void SpoolWriter::writeSend(std::string_view text) {
  file_.write("SEND");
  file_.write(text);
  file_.write("\r\n");
}

void SpoolWriter::writeComment(std::string_view text) {
  file_.write('*');
  file_.write(text);
  file_.write("\r\n");
}

void SpoolWriter::writeJustificationLine(std::string_view normalCode) {
  file_.write("JUS");
  file_.write(normalCode);
  file_.write("\r\n");
}

void SpoolWriter::writeText(int16_t column, std::string_view text, int16_t advance) {
  if (linesUsed_ >= pageLength_) writePage(pageLength_);
  // A line of ordinary length is put together here and goes to the file in one piece.
  char line[512];
  const size_t kEdges = 2 * 7 + 4;  // two numbers, two commas, CR LF
  if (text.size() + kEdges > sizeof line) {
    writeNumber(column);
    file_.write(',');
    for (char c : text) file_.write(blankedInText(static_cast<unsigned char>(c)) ? ' ' : c);
    file_.write(',');
    writeNumber(advance);
    file_.write("\r\n");
  } else {
    size_t used = renderNumber(column, line);
    line[used++] = ',';
    char* out = line + used;
    for (char c : text) *out++ = blankedInText(static_cast<unsigned char>(c)) ? ' ' : c;
    used += text.size();
    line[used++] = ',';
    used += renderNumber(advance, line + used);
    line[used++] = '\r';
    line[used++] = '\n';
    file_.write(std::string_view(line, used));
  }
  linesUsed_ = static_cast<int16_t>(linesUsed_ + advance);
}

void SpoolWriter::close() { file_.close(); }

}  // namespace qor
