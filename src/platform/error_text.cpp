#include "platform/error_text.h"

#include <string.h>

namespace qor {
namespace {

// The C library gives strerror_r in one of two forms: POSIX's fills the buffer and returns 0,
// GNU's returns the text, which may or may not be in the buffer.
[[maybe_unused]] const char* textOf(int result, const char* buffer) {
  return result == 0 ? buffer : "unknown error";
}
[[maybe_unused]] const char* textOf(const char* result, const char*) { return result; }

}  // namespace

std::string errorText(int error) {
  char buffer[256] = "";
  return textOf(strerror_r(error, buffer, sizeof buffer), buffer);
}

}  // namespace qor
