/*
 * Keeps all entries in one string that grows and shrinks at its end; the length follows the bytes,
 * so pop() can work back to where the entry starts.
 */
#include "base/save_stack.h"

#include <cstdint>

namespace qor {

void SaveStack::push(const std::string& s) {
  // A length above 32767 would read back as negative, and pop() would then return nothing.
  size_t n = s.size() > 32767 ? 32767 : s.size();
  stack_.append(s, 0, n);
  stack_ += static_cast<char>(n & 0xFF);
  stack_ += static_cast<char>((n >> 8) & 0xFF);
}

std::string SaveStack::pop() {
  if (stack_.empty()) return std::string();
  size_t size = stack_.size();
  unsigned low = static_cast<unsigned char>(stack_[size - 1 - (size >= 2 ? 1 : 0)]);
  unsigned high = size >= 2 ? static_cast<unsigned char>(stack_[size - 1]) : 0;
  int16_t n = static_cast<int16_t>(low | (high << 8));
  size_t lengthBytes = size >= 2 ? 2 : 1;
  size_t body = size - lengthBytes;
  size_t take = n < 0 ? 0 : static_cast<size_t>(n);
  if (take > body) take = body;
  std::string result = stack_.substr(body - take, take);
  stack_.resize(body - take);
  return result;
}

}  // namespace qor
