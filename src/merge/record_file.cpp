#include "merge/record_file.h"

#include "app/text.h"

namespace qor {

RecordFile::RecordFile(std::vector<std::string> lines) : lines_(std::move(lines)) {
  for (size_t i = 0; i < lines_.size(); ++i) {
    const std::string& line = lines_[i];
    if (line.empty() || static_cast<unsigned char>(line[0]) != 127) continue;
    firstNameLine_.emplace(toUpperAscii(std::string_view(line).substr(1)), i);
  }
}

RecordFile RecordFile::fromBytes(std::string_view bytes) {
  // The same line rules as LineReader: CR ends a line, an LF right after it belongs to the line
  // end, a lone LF is ordinary, byte 26 ends the data, and an unended last line counts when it
  // is not empty.
  std::vector<std::string> lines;
  size_t end = bytes.find('\x1a');
  if (end != std::string_view::npos) bytes = bytes.substr(0, end);
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t cr = bytes.find('\r', pos);
    if (cr == std::string_view::npos) {
      lines.emplace_back(bytes.substr(pos));
      break;
    }
    lines.emplace_back(bytes.substr(pos, cr - pos));
    pos = cr + 1;
    if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
  }
  return RecordFile(std::move(lines));
}

std::optional<RecordFile> RecordFile::load(const std::string& path) {
  LineReader reader;
  if (!reader.open(path)) return std::nullopt;
  std::vector<std::string> lines;
  std::string line;
  while (reader.readLine(&line)) lines.push_back(line);
  reader.close();
  return RecordFile(std::move(lines));
}

const RecordFile::Value* RecordFile::find(std::string_view name) const {
  auto named = firstNameLine_.find(toUpperAscii(name));
  if (named == firstNameLine_.end()) return nullptr;
  std::unique_ptr<Value>& slot = values_[named->second];
  if (slot == nullptr) {
    slot = std::make_unique<Value>();
    for (size_t i = named->second + 1; i < lines_.size(); ++i) {
      size_t stop = lines_[i].find('\xff');
      if (stop != std::string::npos) {
        slot->lines.push_back(lines_[i].substr(0, stop));
        slot->terminated = true;
        break;
      }
      slot->lines.push_back(lines_[i]);
    }
  }
  return slot.get();
}

}  // namespace qor
