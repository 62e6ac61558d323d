/*
 * Reduces a justification code to a normal form chosen by its first character after trimming, and
 * can write that form to a spool; an empty or unknown code becomes "E".
 */
#include "spool/justification.h"

#include <cmath>

#include "base/text.h"

namespace qor {

std::string normaliseJustification(const std::string& code) {
  std::string trimmed = trimBlanks(code);
  unsigned char first = trimmed.empty() ? 0 : toUpperAscii(static_cast<unsigned char>(trimmed[0]));
  switch (first) {
    case 'C':
      return "C";
    case 'D':
    case 'R':
      return "D";
    case 'A':
    case 'B':
      return "A";
    case 'N': {
      // The sign and fraction go: -12.7 gives column 12. The bound of 1e18 keeps the cast to long
      // long in range, and fmin also turns a NaN into that bound.
      double column = std::fabs(std::trunc(readNumber(trimmed, 1)));
      std::string normal =
          "N " + std::to_string(static_cast<long long>(std::fmin(column, 1e18))) + " ";
      size_t open = code.find('\\');
      if (open != std::string::npos) {
        size_t close = code.find('\\', open + 1);
        // A single backslash takes the rest of the code as its pattern.
        normal +=
            code.substr(open, close == std::string::npos ? std::string::npos : close - open + 1);
      }
      return normal;
    }
    default:
      return "E";
  }
}

void writeJustification(SpoolWriter& spool, std::string& code) {
  code = normaliseJustification(code);
  spool.writeJustificationLine(code);
}

}  // namespace qor
