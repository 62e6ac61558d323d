#ifndef QOR_BASE_PACKED_DIGITS_H_
#define QOR_BASE_PACKED_DIGITS_H_

#include <string>

namespace qor {

// Packed digits: two decimal digits a byte, byte = 128 + 10 * first + second. Dates (century,
// year, month, day) and document numbers are kept in this form.

// Blanks around `s` are dropped and "0" put in front to keep its length, inner blanks become
// "0", and every pair of digits becomes one byte (a byte that is not a digit counts as 0).
std::string packDigits(const std::string& s);

// Two decimal digits for each byte, in byte order: the byte's low seven bits, of which a value
// of 100-127 keeps only its last two digits.
std::string unpackDigits(const std::string& packed);

// Packs a dotted document number such as "2004.123" as fixed-width groups of digits: the first
// group 6 digits wide for a six-character number without dots or an eleven-character number with
// at most one, otherwise 4, and every further group 4. An empty or blank text gives no bytes.
std::string normaliseDocumentNumber(const std::string& text);

}  // namespace qor

#endif  // QOR_BASE_PACKED_DIGITS_H_
