/*
 * Cuts one fuzz input into several texts, and aborts when a property fails.
 */
#include "testing/fuzz_input.h"

#include <cstdio>
#include <cstdlib>

namespace qor::fuzz {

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
    // With `count` 3, the bytes a, 0, b leave `pos` at 4, past the size 3, so the loop ends and
    // the third piece stays empty.
    pos = end + 1;
  }
  return pieces;
}

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "property failed: %s\n", what);
  std::abort();
}

}  // namespace qor::fuzz
