#ifndef QOR_CHECK_TEXT_FILE_CHECK_H_
#define QOR_CHECK_TEXT_FILE_CHECK_H_

#include <string>

#include "check/finding.h"

namespace qor {

// What a look at a text file's bytes found.
struct TextFileFacts {
  bool read = false;     // the file could be opened
  bool missing = false;  // it does not exist (rather than cannot be read)
  std::string hostPath;  // the host path tried
  bool oneLine = false;  // its lines end with LF alone, so the programs see a single line
};

// Reads the file at the system path `path` byte by byte, as the programs' line reader sees it,
// and reports what makes its lines or its text read wrong: lines ending with LF alone, text in
// UTF-8 rather than code page 850, bytes after a byte 26 (which ends the data). Reports nothing
// about a missing file: each caller says what a missing file means for it.
TextFileFacts checkTextFile(const std::string& path, FindingList& findings);

}  // namespace qor

#endif  // QOR_CHECK_TEXT_FILE_CHECK_H_
