#ifndef QOR_BASE_CODE_PAGE_H_
#define QOR_BASE_CODE_PAGE_H_

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace qor {

// Code page 850 and Unicode, the one table of the programs that show the text or read it in:
// the renderers, the mail messages, the importer and the checker. The table of all 256 bytes is
// made once through iconv, so text is converted by lookups rather than by a call per piece; it
// answers both ways (a byte's code point, a code point's byte).
class Cp850ToUtf8 {
 public:
  Cp850ToUtf8();

  // False when iconv does not know code page 850 on this host; every byte then converts to "?".
  bool ready() const { return ready_; }
  std::string convert(std::string_view cp850) const;
  const std::string& character(unsigned char byte) const { return table_[byte]; }
  // The code point of `byte`, or kNoCodePoint when iconv gave none for it.
  char32_t codePoint(unsigned char byte) const { return codePoints_[byte]; }

  // The byte of code page 850 that holds `c`, or -1 when the code page has none.
  int byteFor(char32_t c) const;

  static constexpr char32_t kNoCodePoint = 0xFFFFFFFF;

 private:
  std::array<std::string, 256> table_;
  std::array<char32_t, 256> codePoints_;
  // (code point, byte) of every byte with a code point, by code point, for byteFor.
  std::array<std::pair<char32_t, unsigned char>, 256> bytes_;
  size_t byteCount_ = 0;
  bool ready_ = false;
};

// UTF-8 of the code point `c`.
std::string utf8Of(char32_t c);

}  // namespace qor

#endif  // QOR_BASE_CODE_PAGE_H_
