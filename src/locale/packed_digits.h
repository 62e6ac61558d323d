#ifndef QOR_LOCALE_PACKED_DIGITS_H_
#define QOR_LOCALE_PACKED_DIGITS_H_

#include <string>

namespace qor {

// Packed digits: two decimal digits a byte, byte = 128 + 10 * first + second.

// Blanks around `s` are dropped and "0" put in front to keep its length, inner blanks become
// "0", and every pair of digits becomes one byte (a byte that is not a digit counts as 0).
std::string packDigits(const std::string& s);

}  // namespace qor

#endif  // QOR_LOCALE_PACKED_DIGITS_H_
