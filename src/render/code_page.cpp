/*
 * Builds a table with the UTF-8 of each code page 850 byte in the constructor, so that converting
 * text is one lookup a byte.
 */
#include "render/code_page.h"

#include <iconv.h>

namespace qor {

Cp850ToUtf8::Cp850ToUtf8() {
  table_.fill("?");
  iconv_t cd = iconv_open("UTF-8", "CP850");
  if (cd == reinterpret_cast<iconv_t>(-1)) return;
  ready_ = true;
  for (int b = 0; b < 256; ++b) {
    char in = static_cast<char>(b);
    char out[8];
    char* inPtr = &in;
    size_t inLeft = 1;
    char* outPtr = out;
    size_t outLeft = sizeof out;
    // Resets the converter, so that no byte depends on the one before.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
      ready_ = false;
      continue;
    }
    table_[b].assign(out, sizeof out - outLeft);
  }
  iconv_close(cd);
}

std::string Cp850ToUtf8::convert(std::string_view cp850) const {
  std::string utf8;
  utf8.reserve(cp850.size());
  // Without the cast, bytes from 128 up would give negative indexes where char is signed.
  for (char c : cp850) utf8 += table_[static_cast<unsigned char>(c)];
  return utf8;
}

}  // namespace qor
