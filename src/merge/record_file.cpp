#include "merge/record_file.h"

#include "app/text.h"
#include "platform/host_fs.h"

namespace qor {
namespace {

// The first eight bytes of `name` in ASCII upper case, one to a byte of the result and zero
// beyond its end: of two names of one length, equal heads mean the first eight bytes are equal
// with case ignored, so most lookups are settled by one comparison.
uint64_t packedHead(std::string_view name) {
  uint64_t head = 0;
  const size_t n = name.size() < 8 ? name.size() : 8;
  for (size_t i = 0; i < n; ++i) {
    head |= static_cast<uint64_t>(toUpperAscii(static_cast<unsigned char>(name[i]))) << (8 * i);
  }
  return head;
}

}  // namespace

RecordFile RecordFile::fromBytes(std::string_view bytes) {
  RecordFile file;
  file.assign(bytes);
  return file;
}

void RecordFile::assign(std::string_view bytes) {
  // Byte 26 ends the data.
  bytes_.assign(bytes.substr(0, bytes.find('\x1a')));
  lines_.clear();
  nameLines_.clear();
  // The same line rules as LineReader: CR ends a line, an LF right after it belongs to the line
  // end, a lone LF is ordinary, and an unended last line counts when it is not empty.
  size_t pos = 0;
  while (pos < bytes_.size()) {
    size_t cr = bytes_.find('\r', pos);
    if (cr == std::string::npos) {
      lines_.emplace_back(pos, bytes_.size() - pos);
      break;
    }
    lines_.emplace_back(pos, cr - pos);
    pos = cr + 1;
    if (pos < bytes_.size() && bytes_[pos] == '\n') ++pos;
  }
  for (size_t i = 0; i < lines_.size(); ++i) {
    const auto [offset, length] = lines_[i];
    if (length > 0 && static_cast<unsigned char>(bytes_[offset]) == 127) {
      const std::string_view name = std::string_view(bytes_).substr(offset + 1, length - 1);
      nameLines_.push_back(NameLine{i, name.size(), packedHead(name)});
    }
  }
  if (values_.size() < nameLines_.size()) values_.resize(nameLines_.size());
  made_.assign(nameLines_.size(), false);
}

std::optional<RecordFile> RecordFile::load(const std::string& path) {
  InputFile file;
  if (!file.open(path)) return std::nullopt;
  std::string bytes;
  char buffer[4096];
  while (size_t got = file.read(buffer, sizeof buffer)) bytes.append(buffer, got);
  return fromBytes(bytes);
}

const RecordFile::Value* RecordFile::find(std::string_view name) const {
  const uint64_t head = packedHead(name);
  for (size_t n = 0; n < nameLines_.size(); ++n) {
    const NameLine& candidate = nameLines_[n];
    if (candidate.length != name.size() || candidate.head != head) continue;
    const size_t at = candidate.line;
    // Only a name longer than the head has bytes left to compare.
    if (name.size() > 8 && !equalsIgnoreAsciiCase(line(at).substr(9), name.substr(8))) continue;
    Value& value = values_[n];
    if (!made_[n]) {
      made_[n] = true;
      // The lines are assigned over those a value of an earlier file left, keeping their storage.
      size_t count = 0;
      value.terminated = false;
      for (size_t i = at + 1; i < lines_.size(); ++i) {
        std::string_view text = line(i);
        size_t stop = text.find('\xff');
        if (stop != std::string_view::npos) {
          text = text.substr(0, stop);
          value.terminated = true;
        }
        if (count == value.lines.size()) {
          value.lines.emplace_back(text);
        } else {
          value.lines[count].assign(text);
        }
        ++count;
        if (value.terminated) break;
      }
      value.lines.resize(count);
    }
    return &value;
  }
  return nullptr;
}

}  // namespace qor
