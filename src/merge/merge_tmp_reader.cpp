#include "merge/merge_tmp_reader.h"

#include <algorithm>
#include <cstring>

#include "base/line_reader.h"
#include "base/text.h"
#include "merge/merge_tmp_format.h"
#include "platform/host_fs.h"

namespace qor {
namespace {

// The first eight bytes of `name` in ASCII upper case, one to a byte of the result and zero
// beyond its end: of two names of one length, equal heads mean the first eight bytes are equal
// with case ignored, so most lookups are settled by one comparison.
uint64_t packedHead(std::string_view name) {
  uint64_t head = 0;
  if (name.size() >= 8) {
    std::memcpy(&head, name.data(), 8);  // one load
  } else {
    std::memcpy(&head, name.data(), name.size());
  }
  // Eight bytes at a time: a byte from 'a' to 'z' with its top bit clear loses the bit 32.
  constexpr uint64_t kOnes = 0x0101010101010101u;
  const uint64_t low = head & (127 * kOnes);
  const uint64_t atLeastA = low + (128 - 'a') * kOnes;
  const uint64_t aboveZ = low + (127 - 'z') * kOnes;
  const uint64_t lower = atLeastA & ~aboveZ & ~head & (128 * kOnes);
  return head - (lower >> 2);
}

size_t slotOf(size_t length, uint64_t head, size_t mask) {
  return static_cast<size_t>(((head ^ length) * 0x9E3779B97F4A7C15u) >> 40) & mask;
}

}  // namespace

MergeTmpReader& MergeTmpReader::operator=(const MergeTmpReader& other) {
  if (this == &other) return *this;
  bytes_ = other.bytes_;
  lines_ = other.lines_;
  nameLines_ = other.nameLines_;
  slots_ = other.slots_;
  slotMask_ = other.slotMask_;
  values_.resize(nameLines_.size());
  made_.assign(nameLines_.size(), 0);
  return *this;
}

MergeTmpReader& MergeTmpReader::operator=(MergeTmpReader&& other) noexcept {
  if (this == &other) return *this;
  bytes_ = std::move(other.bytes_);
  lines_ = std::move(other.lines_);
  nameLines_ = std::move(other.nameLines_);
  slots_ = std::move(other.slots_);
  slotMask_ = other.slotMask_;
  values_.resize(nameLines_.size());
  made_.assign(nameLines_.size(), 0);
  other.made_.assign(other.made_.size(), 0);
  return *this;
}

MergeTmpReader MergeTmpReader::fromBytes(std::string_view bytes) {
  MergeTmpReader file;
  file.assign(bytes);
  return file;
}

void MergeTmpReader::assign(std::string_view bytes) {
  std::swap(bytes_, previousBytes_);
  std::swap(lines_, previousLines_);
  bytes_.assign(bytes.substr(0, bytes.find('\x1a')));
  splitLines(bytes_, &lines_);
  indexNames();
}

void MergeTmpReader::assign(std::string_view bytes, const LineSpans& lines) {
  std::swap(bytes_, previousBytes_);
  std::swap(lines_, previousLines_);
  bytes_.assign(bytes.substr(0, bytes.find('\x1a')));
  lines_ = lines;
  indexNames();
}

void MergeTmpReader::indexNames() {
  const size_t previousNames = nameLines_.size();
  size_t names = 0;
  bool sameNames = true;  // so far, the names of the file before, in its order
  const char* const data = bytes_.data();
  for (size_t i = 0; i < lines_.size(); ++i) {
    const auto [pos, length] = lines_[i];
    if (!merge_tmp_format::isNameLine(std::string_view(data + pos, length))) continue;
    const std::string_view name(data + pos + 1, length - 1);
    const NameLine entry{i, name.size(), packedHead(name)};
    if (sameNames) {
      sameNames =
          names < previousNames && nameLines_[names].length == entry.length &&
          nameLines_[names].head == entry.head &&
          (entry.length <= 8 ||
           equalsIgnoreAsciiCase(
               std::string_view(previousBytes_)
                   .substr(previousLines_[nameLines_[names].line].first + 9, entry.length - 8),
               name.substr(8)));
    }
    if (names < nameLines_.size()) {
      nameLines_[names] = entry;
    } else {
      nameLines_.push_back(entry);
    }
    ++names;
  }
  nameLines_.resize(names);
  if (++generation_ == 0) {  // after four thousand million files, no stamp is trusted
    made_.assign(made_.size(), 0);
    generation_ = 1;
  }
  if (values_.size() < names) {
    values_.resize(names);
    made_.resize(names, 0);
  }
  if (sameNames && names == previousNames && !slots_.empty()) return;

  size_t slots = 16;
  while (slots < 2 * names) slots *= 2;
  slots_.assign(slots, 0);
  slotMask_ = slots - 1;
  for (size_t n = 0; n < names; ++n) {
    const NameLine& entry = nameLines_[n];
    const std::string_view name = line(entry.line).substr(1);
    size_t s = slotOf(entry.length, entry.head, slotMask_);
    // A later line of a name already there is never found: the first one wins.
    while (slots_[s] != 0 && !sameName(slots_[s] - 1, entry.length, entry.head, name)) {
      s = (s + 1) & slotMask_;
    }
    if (slots_[s] == 0) slots_[s] = static_cast<uint32_t>(n + 1);
  }
}

std::optional<MergeTmpReader> MergeTmpReader::load(const std::string& path) {
  InputFile file;
  if (!file.open(path)) return std::nullopt;
  std::string bytes;
  char buffer[4096];
  while (size_t got = file.read(buffer, sizeof buffer)) bytes.append(buffer, got);
  return fromBytes(bytes);
}

bool MergeTmpReader::sameName(size_t n, size_t length, uint64_t head, std::string_view name) const {
  const NameLine& candidate = nameLines_[n];
  if (candidate.length != length || candidate.head != head) return false;
  // Only a name longer than the head has bytes left to compare.
  return length <= 8 || equalsIgnoreAsciiCase(line(candidate.line).substr(9), name.substr(8));
}

const MergeTmpReader::Value* MergeTmpReader::find(std::string_view name) const {
  if (slots_.empty()) return nullptr;
  const uint64_t head = packedHead(name);
  size_t s = slotOf(name.size(), head, slotMask_);
  while (slots_[s] != 0 && !sameName(slots_[s] - 1, name.size(), head, name)) {
    s = (s + 1) & slotMask_;
  }
  if (slots_[s] == 0) return nullptr;
  const size_t n = slots_[s] - 1;
  const size_t at = nameLines_[n].line;
  Value& value = values_[n];
  if (made_[n] != generation_) {
    made_[n] = generation_;
    value.lines.clear();
    value.terminated = false;
    for (size_t i = at + 1; i < lines_.size(); ++i) {
      std::string_view text = line(i);
      value.terminated = merge_tmp_format::cutAtValueEnd(&text);
      value.lines.push_back(text);
      if (value.terminated) break;
    }
    value.anyMarker = !value.lines.empty() && (value.lines[0].find('@') != std::string_view::npos ||
                                               value.lines[0].find('#') != std::string_view::npos);
  }
  return &value;
}

}  // namespace qor
