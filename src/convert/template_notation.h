#ifndef QOR_CONVERT_TEMPLATE_NOTATION_H_
#define QOR_CONVERT_TEMPLATE_NOTATION_H_

#include <string>
#include <string_view>

#include "base/code_page.h"
#include "convert/character_set.h"
#include "convert/import_message.h"

namespace qor {

// A template as text an editor shows and a person types: UTF-8, one line a template line, and
// every byte with a meaning of its own, or none visible, as an escape in braces:
//
//   {D}        byte 127 opening a line: a directive or a format definition
//   {F0}..{F8} bytes 1 to 9 opening a line: the format the line selects (byte 1 is {F0})
//   {B} {U} {I}  the attribute bytes 16, 17 and 18
//   {TAB} {LF} a tab, and an LF that is a byte of its line
//   {CR}       a CR that ends its line without an LF; the line break after it is only layout
//   {xHH}      any other byte by its hexadecimal value (other controls, 26, no-break space ...)
//   {{         the brace itself
//   {END}      the template ends here, without a line end after its last line
//
// A line break stands for CR LF. encodeTemplate(decodeTemplate(x)) gives back x for any bytes.

// The text form of the template bytes `bytes` (code page 850).
std::string decodeTemplate(std::string_view bytes, const Cp850ToUtf8& toUtf8);

// The template bytes of the text `text`; false, with errors by line in `messages`, when some of
// it cannot be encoded. `fromUtf8` converts the text between escapes.
bool encodeTemplate(std::string_view text, Cp850Converter& fromUtf8, std::string* bytes,
                    ImportMessages* messages);

}  // namespace qor

#endif  // QOR_CONVERT_TEMPLATE_NOTATION_H_
