#ifndef QOR_BASE_MAIL_ADDRESS_H_
#define QOR_BASE_MAIL_ADDRESS_H_

#include <string>
#include <string_view>

namespace qor {

// What a mail address may hold beyond ASCII: nothing, for a server that does not offer SMTPUTF8;
// UTF-8 letters in the local part and the domain, for one that does (RFC 6531).
enum class AddressCharacters { kAscii, kInternational };

// The one decision of the programs (qorprint, qorcheck) whether an address can be mailed: true
// for local@domain that a mail server can be given as it is: a dot-atom local part of at most 64
// bytes, a domain of at least two labels of letters, digits and hyphens, 254 bytes in all.
// Blanks, quotes, brackets, commas and control bytes are refused, so an address can never add a
// header or a command. With kInternational, well-formed UTF-8 of visible code points from U+00A1
// on counts as letters too (no-break and other Unicode blanks are refused like the blank).
bool plausibleMailAddress(std::string_view addressUtf8,
                          AddressCharacters characters = AddressCharacters::kAscii);

// True when the address holds a byte beyond ASCII.
bool isInternationalAddress(std::string_view addressUtf8);

// The address part of a sender setting: what stands between "<" and ">", else the whole of it,
// without surrounding blanks.
std::string senderAddress(std::string_view from);

}  // namespace qor

#endif  // QOR_BASE_MAIL_ADDRESS_H_
