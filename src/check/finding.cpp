#include "check/finding.h"

#include <cstdio>

namespace qor {

void FindingList::add(std::string file, long line, Severity severity, std::string message) {
  Problem finding{std::move(file), line, 0, severity, std::move(message)};
  if (!made_.insert(formatProblem("", finding)).second) return;
  if (severity == Severity::kError) ++errors_;
  findings_.push_back(std::move(finding));
}

int FindingList::exitStatus() const {
  if (errors_ > 0) return 2;
  return findings_.empty() ? 0 : 1;
}

std::string quoted(const std::string& bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c >= 32 && c < 127 && c != '"') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out + "\"";
}

}  // namespace qor
