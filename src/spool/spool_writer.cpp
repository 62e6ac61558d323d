#include "spool/spool_writer.h"

namespace qor {

void SpoolWriter::open(const std::string& path, std::string_view device) {
  file_.close();
  file_.create(path);
  file_.write("DEVICE");
  file_.write(device);
  file_.write("\r\n");
}

void SpoolWriter::writeNumber(int16_t n) {
  char digits[8];
  int k = 0;
  int v = n < 0 ? -static_cast<int>(n) : n;
  do {
    digits[k++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0);
  file_.write(n < 0 ? '-' : ' ');
  while (k > 0) file_.write(digits[--k]);
  file_.write(' ');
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
  writeNumber(column);
  file_.write(',');
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    file_.write((c < 32 || c == 127 || c == 255) ? ' ' : ch);
  }
  file_.write(',');
  writeNumber(advance);
  file_.write("\r\n");
  linesUsed_ = static_cast<int16_t>(linesUsed_ + advance);
}

void SpoolWriter::close() { file_.close(); }

}  // namespace qor
