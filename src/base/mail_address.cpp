/*
 * Judges by form alone whether a text could be a mail address, and takes the address out of a
 * sender's text. plausibleMailAddress() splits at the first @, then walks the local part and the
 * domain's labels byte by byte; with kInternational, bytes from 128 on go to letterBeyondAscii(),
 * which measures a whole character. Nothing is looked up, so a plausible address need not exist.
 */
#include "base/mail_address.h"

#include <algorithm>

#include "base/text.h"

namespace qor {
namespace {

// The dot is left out because the caller has rules of its own for where it may stand.
bool isAtext(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-/=?^_`{|}~").find(static_cast<char>(c)) !=
         std::string_view::npos;
}

// True for the code points beyond ASCII that are blanks or invisible (no-break and other spaces,
// soft hyphen, zero-width and direction marks, line and paragraph separators, byte order mark):
// in an address they would make two that look alike.
bool blankBeyondAscii(char32_t code) {
  return code == 0xA0 || code == 0xAD || code == 0x1680 || code == 0x180E ||
         (code >= 0x2000 && code <= 0x200F) || (code >= 0x2028 && code <= 0x202F) ||
         (code >= 0x205F && code <= 0x206F) || code == 0x3000 || code == 0xFEFF;
}

// The length of the well-formed UTF-8 character of a visible code point from U+00A1 on that
// starts at `text[i]`, or 0.
size_t letterBeyondAscii(std::string_view text, size_t i) {
  const unsigned char c = static_cast<unsigned char>(text[i]);
  size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
  // A character cut off by the end of the text is refused before its missing bytes could be read.
  if (n == 0 || i + n > text.size()) return 0;
  char32_t code = c & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (size_t k = 1; k < n; ++k) {
    const unsigned char next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    // Each following byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 = 0xE9.
    code = (code << 6) | (next & 0x3F);
  }
  // E0 82 A9 also comes to 0xA9, which two bytes can hold. Refusing such longer spellings keeps
  // one letter from having two forms.
  const bool overlong = (n == 3 && code < 0x800) || (n == 4 && code < 0x10000);
  if (overlong || code < 0xA0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) ||
      blankBeyondAscii(code)) {
    return 0;
  }
  return n;
}

}  // namespace

// Tells only whether a byte beyond ASCII occurs, not whether the address is plausible; an empty
// one gives false.
bool isInternationalAddress(std::string_view address) {
  return std::any_of(address.begin(), address.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 128; });
}

bool plausibleMailAddress(std::string_view address, AddressCharacters characters) {
  const bool international = characters == AddressCharacters::kInternational;
  // A second @ falls into the domain, where no label may hold it.
  const size_t at = address.find('@');
  if (at == std::string_view::npos || address.size() > 254) return false;
  const std::string_view local = address.substr(0, at);
  const std::string_view domain = address.substr(at + 1);
  if (local.empty() || local.size() > 64 || local.front() == '.' || local.back() == '.') {
    return false;
  }
  for (size_t i = 0; i < local.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(local[i]);
    if (c == '.') {
      // Reading one byte ahead stays in range, because a local part ending in a dot was refused
      // above.
      if (local[i + 1] == '.') return false;
    } else if (c >= 128 && international) {
      const size_t n = letterBeyondAscii(local, i);
      if (n == 0) return false;
      // The loop's own increment makes up the last step past the character.
      i += n - 1;
    } else if (!isAtext(c)) {
      return false;
    }
  }
  if (domain.size() > 253) return false;
  int labels = 0;
  size_t start = 0;
  while (true) {
    // Without a further dot this is the domain's size, which marks the last label.
    const size_t dot = std::min(domain.find('.', start), domain.size());
    const std::string_view label = domain.substr(start, dot - start);
    // The empty label catches an empty domain and a dot that is first, last or doubled. The length
    // is counted in bytes, so a label beyond ASCII holds fewer than 63 letters.
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
      return false;
    }
    for (size_t i = 0; i < label.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(label[i]);
      if (c >= 128 && international) {
        const size_t n = letterBeyondAscii(label, i);
        if (n == 0) return false;
        i += n - 1;
        continue;
      }
      const bool ok =
          (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
      if (!ok) return false;
    }
    ++labels;
    if (dot == domain.size()) break;
    start = dot + 1;
  }
  return labels >= 2;
}

std::string senderAddress(std::string_view from) {
  const size_t open = from.find('<');
  if (open != std::string_view::npos) {
    const size_t close = from.find('>', open);
    if (close != std::string_view::npos) {
      return trimBlanks(from.substr(open + 1, close - open - 1));
    }
  }
  return trimBlanks(from);
}

}  // namespace qor
