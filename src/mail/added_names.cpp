#include "mail/added_names.h"

#include <algorithm>
#include <cstdio>

namespace qor {

namespace {

constexpr size_t kDigitsAtLeast = 6;
constexpr size_t kDigitsAtMost = 8;
// Numbers kept as bits: a spool of more documents than this is not one a run prints at once,
// and a name beyond it costs its bytes, not a bit vector that long.
constexpr uint64_t kMostNumbered = uint64_t{1} << 24;
constexpr char kSuffix[] = ".eml";
constexpr size_t kSuffixSize = sizeof kSuffix - 1;

// Splits "STEM-DIGITS.eml" into the stem and the number its digits write; false when the name
// is not of that shape or its digits are not the way messageKey writes that number.
bool splitNumbered(const std::string& name, std::string* stem, uint64_t* number) {
  if (name.size() <= kSuffixSize || name.compare(name.size() - kSuffixSize, kSuffixSize, kSuffix)) {
    return false;
  }
  const size_t end = name.size() - kSuffixSize;
  const size_t dash = name.rfind('-', end);
  if (dash == std::string::npos || dash == 0) return false;
  const size_t digits = end - dash - 1;
  if (digits < kDigitsAtLeast || digits > kDigitsAtMost) return false;
  uint64_t value = 0;
  for (size_t i = dash + 1; i < end; ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  // More than six digits only without a leading zero, as "%06d" writes them.
  if (digits > kDigitsAtLeast && name[dash + 1] == '0') return false;
  if (value >= kMostNumbered) return false;
  stem->assign(name, 0, dash);
  *number = value;
  return true;
}

}  // namespace

std::string AddedNames::nameOf(uint64_t number) const {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%06llu", static_cast<unsigned long long>(number));
  return stem_ + "-" + digits + kSuffix;
}

void AddedNames::insert(const std::string& name) {
  std::string stem;
  uint64_t number = 0;
  if (splitNumbered(name, &stem, &number) && (stem_.empty() || stem == stem_)) {
    if (stem_.empty()) stem_ = stem;
    const size_t word = static_cast<size_t>(number / 64);
    if (word >= numbers_.size()) numbers_.resize(word + 1, 0);
    const uint64_t bit = uint64_t{1} << (number % 64);
    if ((numbers_[word] & bit) == 0) {
      numbers_[word] |= bit;
      ++count_;
    }
    return;
  }
  const auto at = std::lower_bound(others_.begin(), others_.end(), name);
  if (at != others_.end() && *at == name) return;
  others_.insert(at, name);
  ++count_;
}

void AddedNames::forEach(const std::function<void(const std::string&)>& visit) const {
  for (size_t word = 0; word < numbers_.size(); ++word) {
    for (uint64_t bits = numbers_[word]; bits != 0; bits &= bits - 1) {
      visit(nameOf(word * 64 + static_cast<uint64_t>(__builtin_ctzll(bits))));
    }
  }
  for (const std::string& name : others_) visit(name);
}

std::vector<std::string> AddedNames::names() const {
  std::vector<std::string> all;
  all.reserve(count_);
  forEach([&all](const std::string& name) { all.push_back(name); });
  // Names sort by their text: a number of seven digits before one of six, another stem anywhere.
  std::sort(all.begin(), all.end());
  return all;
}

void AddedNames::clear() {
  stem_.clear();
  std::vector<uint64_t>().swap(numbers_);
  std::vector<std::string>().swap(others_);
  count_ = 0;
}

}  // namespace qor
