#ifndef QOR_MAIL_ADDED_NAMES_H_
#define QOR_MAIL_ADDED_NAMES_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qor {

// The names of the messages one run added to an outbox, kept in a few bits each: a run's
// messages are named after its spool and the document's number (KEY-000042.eml), so the names of
// one spool are kept as a set of numbers and only any other name as it is. A run may add for a
// long while before it needs them (its print job still printing), so this must not grow by a
// whole name a message.
class AddedNames {
 public:
  void insert(const std::string& name);
  // Every name inserted, smallest first; each once.
  std::vector<std::string> names() const;
  // The same, one at a time and in no set order, with no list of them made.
  void forEach(const std::function<void(const std::string&)>& visit) const;
  bool empty() const { return count_ == 0; }
  void clear();

 private:
  std::string nameOf(uint64_t number) const;

  std::string stem_;  // the part before "-NNNNNN.eml" of the first numbered name
  std::vector<uint64_t> numbers_;  // a bit for each number of stem_'s names
  std::vector<std::string> others_;  // sorted
  size_t count_ = 0;
};

}  // namespace qor

#endif  // QOR_MAIL_ADDED_NAMES_H_
