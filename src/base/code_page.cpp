/*
 * Builds the code page table through iconv once, in the constructor, and answers from it
 * afterwards without further iconv calls. The bytes that have a code point are also sorted by it,
 * so byteFor() can search the opposite way.
 */
#include "base/code_page.h"

#include <iconv.h>

#include <algorithm>
#include <cstdint>

namespace qor {

Cp850ToUtf8::Cp850ToUtf8() {
  // Filled before iconv is opened, so the early return leaves a usable table of "?" and no code
  // points.
  table_.fill("?");
  codePoints_.fill(kNoCodePoint);
  iconv_t cd = iconv_open("UTF-32LE", "CP850");
  if (cd == reinterpret_cast<iconv_t>(-1)) return;
  ready_ = true;
  for (int b = 0; b < 256; ++b) {
    char in = static_cast<char>(b);
    unsigned char out[8];
    char* inPtr = &in;
    size_t inLeft = 1;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t outLeft = sizeof out;
    // Puts the converter back in its initial state, so a byte that failed cannot affect the next
    // one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) ||
        outLeft != sizeof out - 4) {
      // One failed byte clears ready_ but keeps its "?", and the loop still fills in the others.
      ready_ = false;
      continue;
    }
    // Put together by shifts, so the host's byte order does not matter: E9 00 00 00 gives U+00E9.
    // The cast keeps the top byte from being shifted into an int's sign bit.
    codePoints_[b] = static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 |
                                           static_cast<uint32_t>(out[3]) << 24);
    table_[b] = utf8Of(codePoints_[b]);
  }
  iconv_close(cd);
  for (int b = 0; b < 256; ++b) {
    if (codePoints_[b] != kNoCodePoint) {
      bytes_[byteCount_++] = {codePoints_[b], static_cast<unsigned char>(b)};
    }
  }
  // Stable, so that of two bytes with one code point the lower is found.
  std::stable_sort(bytes_.begin(), bytes_.begin() + byteCount_,
                   [](const auto& a, const auto& b) { return a.first < b.first; });
}

// Only the first byteCount_ entries are filled and sorted, so the search must stop there.
int Cp850ToUtf8::byteFor(char32_t c) const {
  const auto end = bytes_.begin() + byteCount_;
  const auto it = std::lower_bound(bytes_.begin(), end, c,
                                   [](const auto& entry, char32_t v) { return entry.first < v; });
  return it != end && it->first == c ? it->second : -1;
}

std::string Cp850ToUtf8::convert(std::string_view cp850) const {
  std::string utf8;
  utf8.reserve(cp850.size());
  for (char c : cp850) utf8 += table_[static_cast<unsigned char>(c)];
  return utf8;
}

// U+00E9 takes the second branch: 0xC0 | 3 and 0x80 | 0x29 give the bytes C3 A9.
std::string utf8Of(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

}  // namespace qor
