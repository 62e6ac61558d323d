#ifndef QOR_LOCALE_AMOUNT_WORDS_H_
#define QOR_LOCALE_AMOUNT_WORDS_H_

#include <string>

namespace qor {

// Writes a number in words, lower case, in Catalan, Galician, Aranese Occitan or Spanish, with
// no currency name. The first letter of `mode`, in either case, chooses the request:
//   "m" / "f"  a whole number counting masculine / feminine things;
//   empty      a whole number with no gender letter (neither masculine nor feminine);
//   "p"        hundredths of a euro written as whole pesetas (feminine) at 166.386 a euro;
//   other      money in hundredths: the units, the connector and the hundredths word.
// The sign is dropped, zero gives an empty text, and only the last nine digits of the whole part
// are written. `language` is the three-byte language code: "SPA", "GLG", "OCI", else Catalan.
std::string amountInWords(double amount, const std::string& mode, const std::string& language);

}  // namespace qor

#endif  // QOR_LOCALE_AMOUNT_WORDS_H_
