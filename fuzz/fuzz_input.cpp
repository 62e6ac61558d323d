/*
 * Cuts fuzz input into text pieces, aborts when a checked property fails, and lists a folder's
 * names.
 */
#include "fuzz_input.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace qor::fuzz {

// Gives `count` pieces, the last keeping its 0 bytes: "a\0b\0c" cut in 2 gives "a" and "b\0c".
std::vector<std::string> splitInput(const uint8_t* data, size_t size, size_t count) {
  std::vector<std::string> pieces(count);
  const char* bytes = reinterpret_cast<const char*>(data);
  size_t pos = 0;
  for (size_t i = 0; i < count && pos <= size; ++i) {
    if (i + 1 == count) {
      pieces[i].assign(bytes + pos, size - pos);
      break;
    }
    size_t end = pos;
    while (end < size && bytes[end] != '\0') ++end;
    pieces[i].assign(bytes + pos, end - pos);
    // With no 0 byte left this is size + 1, which ends the loop and leaves later pieces empty.
    pos = end + 1;
  }
  return pieces;
}

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "property failed: %s\n", what);
  std::abort();
}

std::vector<std::string> entriesOf(const std::string& folder) {
  std::vector<std::string> names;
  // A folder that cannot be opened gives an empty list, not an exception.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    names.push_back(e.path().filename().string());
  }
  // Directory iteration has no specified order.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace qor::fuzz
