// formatField on fuzzed text, indent, width and code. The layout ends for every width, keeps
// every byte but the blanks in their order, and with code "E" and a width above the indents
// fills every line of a text without control bytes to exactly the width.
// Input: indent and width (two bytes each, little-endian), the code, a 0 byte, the text.

#include <cstdint>
#include <string>
#include <vector>

#include "merge/field_format.h"
#include "testing/fuzz_input.h"

namespace {

std::string withoutBlanks(const std::string& s, bool dashesToo) {
  std::string out;
  for (char c : s) {
    if (c != ' ' && !(dashesToo && c == '-')) out += c;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > 16 * 1024) return 0;
  const int16_t indent = static_cast<int16_t>(data[0] | (data[1] << 8));
  const int16_t width = static_cast<int16_t>(data[2] | (data[3] << 8));
  std::vector<std::string> in = qor::fuzz::splitInput(data + 4, size - 4, 2);
  const std::string& code = in[0];
  const std::string& text = in[1];
  // Every line carries the indent's blanks, so a text of thousands of lines with an indent of
  // thousands is a result of many megabytes: valid, and only slow.
  const int64_t indentBlanks = indent < 0 ? -int64_t{indent} : indent;
  if (indentBlanks * static_cast<int64_t>(text.size()) > 16 * 1024 * 1024) return -1;

  for (const std::string& c : {code, std::string("E"), std::string("A"), std::string("C"),
                               std::string("D"), std::string("n")}) {
    std::string laid = text;
    qor::formatField(laid, indent, width, c);
    const bool dashes = c == "n" || c == "N" || c == code;
    qor::fuzz::require(withoutBlanks(laid, dashes) == withoutBlanks(text, dashes),
                       "the layout keeps every byte but blanks, in order");
  }

  const int32_t magnitude = indent < 0 ? -int32_t{indent} : indent;
  bool plain = true;
  for (char c : text) plain = plain && static_cast<unsigned char>(c) >= 32;
  if (plain && width > magnitude) {
    std::string laid = text;
    qor::formatField(laid, indent, width, "E");
    qor::fuzz::require(laid.size() % static_cast<size_t>(width) == 0,
                       "code E fills every line to the width");
  }
  return 0;
}
