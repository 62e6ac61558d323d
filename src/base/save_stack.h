#ifndef QOR_BASE_SAVE_STACK_H_
#define QOR_BASE_SAVE_STACK_H_

#include <string>

namespace qor {

// A stack on which a run saves a value and later takes it back. Each entry is stored as its
// bytes followed by its length in two bytes (signed 16-bit, low byte first), so saves and
// restores must nest.
class SaveStack {
 public:
  // Saves `s`; only its first 32,767 bytes fit an entry.
  void push(const std::string& s);
  // The last entry saved, removed from the stack; empty on an empty stack.
  std::string pop();
  const std::string& bytes() const { return stack_; }

 private:
  std::string stack_;
};

}  // namespace qor

#endif  // QOR_BASE_SAVE_STACK_H_
