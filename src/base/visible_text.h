#ifndef QOR_BASE_VISIBLE_TEXT_H_
#define QOR_BASE_VISIBLE_TEXT_H_

#include <string>
#include <string_view>

namespace qor {

// Text from a server or a file, made safe to show on a terminal or to store in a report that a
// person reads: every control byte (C0, DEL), every C1 control written in UTF-8 and every byte
// that is not part of a valid UTF-8 character becomes a visible escape "\xHH", one per byte, so
// that no reply or value can move the cursor, set a window title or fake a line of its own.
// Printable ASCII and valid UTF-8 characters other than C1 stay as they are.
std::string visibleText(std::string_view text);

}  // namespace qor

#endif  // QOR_BASE_VISIBLE_TEXT_H_
