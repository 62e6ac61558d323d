#include "base/packed_digits.h"

#include <algorithm>

#include "base/text.h"

namespace qor {

std::string packDigits(const std::string& s) {
  const size_t n = s.size();
  std::string digits = trimBlanks(s);
  digits.insert(0, n - digits.size(), '0');
  for (char& c : digits) {
    if (c == ' ') c = '0';
  }
  auto value = [&](size_t k) -> int {
    if (k >= digits.size()) return 0;
    char c = digits[k];
    return (c >= '0' && c <= '9') ? c - '0' : 0;
  };
  std::string packed((n + 1) / 2, '\0');
  for (size_t i = 0; i < packed.size(); ++i) {
    packed[i] = static_cast<char>(128 + 10 * value(2 * i) + value(2 * i + 1));
  }
  return packed;
}

std::string unpackDigits(const std::string& packed) {
  std::string digits;
  digits.reserve(2 * packed.size());
  for (char c : packed) {
    int v = (static_cast<unsigned char>(c) & 127) % 100;
    digits += static_cast<char>('0' + v / 10);
    digits += static_cast<char>('0' + v % 10);
  }
  return digits;
}

namespace {

// The digits of the whole part of the number at the start of `piece`, without sign or leading
// zeros ("0" when there is none). Taken from the text itself, so a long piece keeps every digit.
std::string wholeDigits(const std::string& piece) {
  const size_t end = numberEnd(piece);
  std::string digits;
  for (size_t i = 0; i < end; ++i) {
    if (piece[i] < '0' || piece[i] > '9') continue;  // blanks and sign before the number
    if (digits.empty() && piece[i] == '0') continue;
    digits += piece[i];
  }
  return digits.empty() ? "0" : digits;
}

}  // namespace

std::string normaliseDocumentNumber(const std::string& text) {
  const size_t length = text.size();
  const size_t dots = static_cast<size_t>(std::count(text.begin(), text.end(), '.'));
  size_t width = ((length == 6 && dots == 0) || (length == 11 && dots <= 1)) ? 6 : 4;
  std::string digits;
  size_t start = 0;
  for (;;) {
    size_t dot = text.find('.', start);
    bool last = dot == std::string::npos;
    std::string piece = text.substr(start, last ? std::string::npos : dot - start);
    // A trailing piece of blanks is no group: "12." is one group, not two.
    if (last && trimRightBlanks(piece).empty()) break;
    std::string group = "00000" + wholeDigits(piece);
    digits += group.substr(group.size() - width);
    width = 4;
    if (last) break;
    start = dot + 1;
  }
  return packDigits(digits);
}

}  // namespace qor
