/*
 * Packs decimal text two digits to a byte, keeping the field's length: " 12 " becomes "0012", then
 * the bytes 128 and 140.
 */
#include "locale/packed_digits.h"

#include "app/text.h"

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
  // An odd length puts the last digit in the tens place: "123" gives 140 and 158.
  for (size_t i = 0; i < packed.size(); ++i) {
    packed[i] = static_cast<char>(128 + 10 * value(2 * i) + value(2 * i + 1));
  }
  return packed;
}

}  // namespace qor
