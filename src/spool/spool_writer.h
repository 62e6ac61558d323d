#ifndef QOR_SPOOL_SPOOL_WRITER_H_
#define QOR_SPOOL_SPOOL_WRITER_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host_fs.h"

namespace qor {

// Writes the print spool qorprint.tmp, the one output of a run, and keeps the page arithmetic
// the merge engine relies on: lines advanced on the current page and the current page length.
// Every line ends with CR LF. Writes to a spool that could not be created are lost.
class SpoolWriter {
 public:
  // Creates or empties `path` and writes "DEVICE" + device.
  void open(const std::string& path, std::string_view device);
  // "PAGE" + rendered length; pageLength := length, linesUsed := 0.
  void writePage(int16_t length);
  void writeSend(std::string_view text);
  // "*" + text.
  void writeComment(std::string_view text);
  // "JUS" + an already normalised code; see writeJustification for the normalising writer.
  void writeJustificationLine(std::string_view normalCode);
  // A text line: column, the text with control bytes blanked, the advance. A page line with the
  // current length comes first when linesUsed has reached pageLength.
  void writeText(int16_t column, std::string_view text, int16_t advance);
  void close();

  int16_t linesUsed() const { return linesUsed_; }
  int16_t pageLength() const { return pageLength_; }

 private:
  void writeNumber(int16_t n);
  // head + text + CR LF.
  void writeLine(std::string_view head, std::string_view text);

  OutputFile file_;
  int16_t linesUsed_ = 0;
  int16_t pageLength_ = 0;
};

}  // namespace qor

#endif  // QOR_SPOOL_SPOOL_WRITER_H_
