#ifndef QOR_TESTING_TEST_SPOOLS_H_
#define QOR_TESTING_TEST_SPOOLS_H_

#include <string>
#include <vector>

#include "spool/spool_reader.h"

namespace qor::testing {

// Interprets spool lines given without their line ends.
inline Preview interpretSpool(const std::vector<std::string>& lines) {
  SpoolInterpreter interpreter;
  long number = 0;
  for (const std::string& line : lines) interpreter.interpretLine(line, ++number);
  return interpreter.preview();
}

// The bytes of a spool file: every line followed by CR LF.
inline std::string spoolFile(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

}  // namespace qor::testing

#endif  // QOR_TESTING_TEST_SPOOLS_H_
