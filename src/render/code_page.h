#ifndef QOR_RENDER_CODE_PAGE_H_
#define QOR_RENDER_CODE_PAGE_H_

#include <array>
#include <string>
#include <string_view>

namespace qor {

// Turns code page 850 text into UTF-8 for the preview's outputs. The table of all 256 bytes is
// made once through iconv, so a page is converted by lookups rather than by a call per piece.
class Cp850ToUtf8 {
 public:
  Cp850ToUtf8();

  // False when iconv does not know code page 850 on this host; every byte then converts to "?".
  bool ready() const { return ready_; }
  std::string convert(std::string_view cp850) const;
  const std::string& character(unsigned char byte) const { return table_[byte]; }
  // The code point of `byte`, or kNoCodePoint when iconv gave none for it.
  char32_t codePoint(unsigned char byte) const { return codePoints_[byte]; }

  static constexpr char32_t kNoCodePoint = 0xFFFFFFFF;

 private:
  std::array<std::string, 256> table_;
  std::array<char32_t, 256> codePoints_;
  bool ready_ = false;
};

// UTF-8 of the code point `c`.
std::string utf8Of(char32_t c);

}  // namespace qor

#endif  // QOR_RENDER_CODE_PAGE_H_
