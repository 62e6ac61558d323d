/*
 * Converts text to code page 850 in two stages: iconv decodes the input to 32-bit code points, and
 * the code page's table turns each one into a byte. Code points missing from the table go to a
 * second iconv handle, if open() was asked for transliteration. open() has to succeed before
 * convert() is used, and both handles and the decoding buffer are kept from one call to the next.
 */
#include "convert/character_set.h"

#include <cerrno>
#include <cstdint>

#include "base/code_page.h"

namespace qor {

namespace {

const iconv_t kNoConversion = reinterpret_cast<iconv_t>(-1);

// Assembles the bytes lowest first, matching UTF-32LE whatever the host's own order. The top byte
// is widened to unsigned before the shift so that it cannot run into a sign bit.
char32_t unitAt(const std::string& units, size_t i) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(units.data()) + 4 * i;
  return static_cast<char32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
}

std::string unitOf(char32_t c) {
  std::string unit(4, '\0');
  for (int i = 0; i < 4; ++i) unit[i] = static_cast<char>((c >> (8 * i)) & 0xFF);
  return unit;
}

}  // namespace

const char* iconvName(InputEncoding encoding) {
  switch (encoding) {
    case InputEncoding::kWindows1252:
      return "WINDOWS-1252";
    case InputEncoding::kLatin1:
      return "ISO-8859-1";
    case InputEncoding::kUtf8:
      break;
  }
  return "UTF-8";
}

// A handle that was never opened still holds the failure value, so a converter whose open()
// stopped halfway closes only what it got.
Cp850Converter::~Cp850Converter() {
  if (decoder_ != kNoConversion) iconv_close(decoder_);
  if (transliterator_ != kNoConversion) iconv_close(transliterator_);
}

bool Cp850Converter::open(InputEncoding encoding, bool transliterate, std::string* error) {
  if (!codePage_.ready()) {
    *error = "iconv cannot convert code page 850 on this host";
    return false;
  }
  // Naming the byte order keeps iconv from putting a byte-order mark first, which would be counted
  // as a character.
  decoder_ = iconv_open("UTF-32LE", iconvName(encoding));
  if (decoder_ == kNoConversion) {
    *error = std::string("iconv cannot read ") + iconvName(encoding) + " on this host";
    return false;
  }
  if (transliterate) {
    transliterator_ = iconv_open("CP850//TRANSLIT", "UTF-32LE");
    if (transliterator_ == kNoConversion) {
      *error = "iconv cannot transliterate into code page 850 on this host";
      return false;
    }
  }
  return true;
}

std::string Cp850Converter::transliterate(char32_t c) {
  if (transliterator_ == kNoConversion) return std::string();
  std::string unit = unitOf(c);
  // An approximation longer than this makes iconv fail, which counts as having none.
  char out[32];
  char* inPtr = unit.data();
  size_t inLeft = unit.size();
  char* outPtr = out;
  size_t outLeft = sizeof out;
  // Returns the handle to its initial state, so nothing left by an earlier character affects this
  // one.
  iconv(transliterator_, nullptr, nullptr, nullptr, nullptr);
  if (iconv(transliterator_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
    return std::string();
  }
  std::string result(out, sizeof out - outLeft);
  // iconv marks a character it cannot approach with a question mark.
  if (result.empty() || result == "?") return std::string();
  return result;
}

bool Cp850Converter::convert(std::string_view text, std::string* out, ConversionProblem* problem,
                             std::vector<Replacement>* replacements) {
  *problem = ConversionProblem();
  size_t i = 0;
  // ASCII is the same in every input encoding and in the code page: most values are only that.
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  out->append(text.substr(0, i));
  if (i == text.size()) return true;
  // Every character skipped so far was one byte, so the byte count is also the character count.
  size_t characters = i;

  // No character takes less than one input byte and each decodes to four, so the buffer cannot run
  // out: "è" in UTF-8 is two bytes, reserves eight and fills four.
  units_.resize(4 * (text.size() - i));
  char* inPtr = const_cast<char*>(text.data()) + i;
  size_t inLeft = text.size() - i;
  char* outPtr = units_.data();
  size_t outLeft = units_.size();
  iconv(decoder_, nullptr, nullptr, nullptr, nullptr);
  const bool decoded =
      iconv(decoder_, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1);
  // Counts what was really written, so the characters before an invalid sequence are still
  // converted.
  const size_t count = (units_.size() - outLeft) / 4;
  for (size_t k = 0; k < count; ++k) {
    const char32_t c = unitAt(units_, k);
    ++characters;
    const int byte = codePage_.byteFor(c);
    if (byte >= 0) {
      out->push_back(static_cast<char>(byte));
      continue;
    }
    std::string closest = transliterate(c);
    if (closest.empty()) {
      problem->kind = ConversionProblem::kNotInCodePage;
      problem->character = characters;
      problem->shown = utf8Of(c);
      return false;
    }
    if (replacements != nullptr) replacements->push_back({characters, utf8Of(c), closest});
    out->append(closest);
  }
  // Left until after the loop so that `out` holds the good part and an earlier unmappable
  // character is reported first. With "aè" before a bad byte, two characters are counted and the
  // problem is at 3.
  if (!decoded) {
    problem->kind = ConversionProblem::kInvalid;
    problem->character = characters + 1;
    return false;
  }
  return true;
}

}  // namespace qor
