#include "merge/record_file.h"

#include "app/text.h"
#include "platform/host_fs.h"

namespace qor {

RecordFile::RecordFile(std::string_view bytes) : bytes_(bytes) {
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
    if (lines_[i].second > 0 && static_cast<unsigned char>(bytes_[lines_[i].first]) == 127) {
      nameLines_.push_back(i);
    }
  }
  values_.resize(nameLines_.size());
  made_.resize(nameLines_.size());
}

RecordFile RecordFile::fromBytes(std::string_view bytes) {
  // Byte 26 ends the data.
  return RecordFile(bytes.substr(0, bytes.find('\x1a')));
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
  for (size_t n = 0; n < nameLines_.size(); ++n) {
    const size_t at = nameLines_[n];
    if (!equalsIgnoreAsciiCase(line(at).substr(1), name)) continue;
    Value& value = values_[n];
    if (!made_[n]) {
      made_[n] = true;
      for (size_t i = at + 1; i < lines_.size(); ++i) {
        std::string_view text = line(i);
        size_t stop = text.find('\xff');
        if (stop != std::string_view::npos) {
          value.lines.emplace_back(text.substr(0, stop));
          value.terminated = true;
          break;
        }
        value.lines.emplace_back(text);
      }
    }
    return &value;
  }
  return nullptr;
}

}  // namespace qor
