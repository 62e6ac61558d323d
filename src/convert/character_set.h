#ifndef QOR_CONVERT_CHARACTER_SET_H_
#define QOR_CONVERT_CHARACTER_SET_H_

#include <iconv.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/code_page.h"

namespace qor {

// The character sets a spreadsheet's CSV comes in.
enum class InputEncoding { kUtf8, kWindows1252, kLatin1 };

// The iconv name of `encoding`.
const char* iconvName(InputEncoding encoding);

// Why a piece of text did not convert.
struct ConversionProblem {
  enum Kind { kNone, kInvalid, kNotInCodePage } kind = kNone;
  size_t character = 0;  // 1-based position of the character among the text's characters
  std::string shown;     // the character in UTF-8, for kNotInCodePage
};

// A character that code page 850 lacks, replaced by the closest text it has.
struct Replacement {
  size_t character = 0;     // 1-based position among the text's characters
  std::string original;     // UTF-8
  std::string replacement;  // code page 850
};

// Turns text of one input encoding into code page 850: iconv decodes it into code points, which
// the code page's table (base/code_page) maps to bytes. With
// transliteration, a character the code page lacks becomes iconv's closest form of it.
class Cp850Converter {
 public:
  Cp850Converter() = default;
  ~Cp850Converter();
  Cp850Converter(const Cp850Converter&) = delete;
  Cp850Converter& operator=(const Cp850Converter&) = delete;

  // False, with `error`, when iconv lacks one of the character sets on this host.
  bool open(InputEncoding encoding, bool transliterate, std::string* error);
  // Appends the code page 850 form of `text` to `out`. False at the first character that is
  // not one of the encoding or that the code page cannot hold (without transliteration), with
  // `problem` saying which; `out` then holds the part before it. Replacements made go to
  // `replacements` when given.
  bool convert(std::string_view text, std::string* out, ConversionProblem* problem,
               std::vector<Replacement>* replacements);

 private:
  // The closest code page 850 text iconv knows for `c`, empty when it knows none.
  std::string transliterate(char32_t c);

  iconv_t decoder_ = reinterpret_cast<iconv_t>(-1);         // input → UTF-32LE
  iconv_t transliterator_ = reinterpret_cast<iconv_t>(-1);  // UTF-32LE → CP850//TRANSLIT
  const Cp850ToUtf8 codePage_;
  std::string units_;         // the decoded code points of the text being converted
};

}  // namespace qor

#endif  // QOR_CONVERT_CHARACTER_SET_H_
