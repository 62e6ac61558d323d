#include "merge/data_source.h"

#include <string_view>

namespace qor {

namespace {

// The first byte of a line; an empty line has none.
char markerOf(std::string_view line) { return line.empty() ? '\0' : line[0]; }

std::string_view contentOf(std::string_view line) {
  return line.empty() ? std::string_view() : line.substr(1);
}

bool isFieldMarker(char marker) { return marker == '-' || marker == '+' || marker == '*'; }

// The next field slot of a record, reusing the storage a previous record left in it.
MergeField& takeField(std::vector<MergeField>& fields, size_t& used) {
  if (used == fields.size()) fields.emplace_back();
  return fields[used++];
}

void setLine(std::vector<std::string>& lines, size_t index, std::string_view text) {
  if (index == lines.size()) {
    lines.emplace_back(text);
  } else {
    lines[index].assign(text);
  }
}

}  // namespace

bool DataSource::open(const std::string& path) {
  close();
  cutRecords_ = 0;
  firstCutRecord_ = 0;
  lastCutRecord_ = 0;
  reader_.limitLineLength(kDataLineBytes);
  return reader_.open(path);
}

int16_t DataSource::countHeaderFields() {
  reader_.rewind();
  int16_t count = 0;
  while (reader_.readLine(&line_)) {
    char marker = markerOf(line_);
    // The table cannot hold more than a 16-bit count; names beyond it are ignored.
    if ((marker == '+' || marker == '*') && count < INT16_MAX) ++count;
    if (marker == '*') break;
  }
  reader_.rewind();
  fieldCount_ = count;
  recordNumber_ = 0;
  ended_ = false;
  return count;
}

void DataSource::readHeader(ReadMode mode) {
  fieldNames_.assign(static_cast<size_t>(fieldCount_), std::string());
  recordNumber_ = 1;
  size_t index = 0;
  while (reader_.readLine(&line_)) {
    char marker = markerOf(line_);
    if (mode == ReadMode::kLetter || marker == '+' || marker == '*') {
      if (index < fieldNames_.size()) fieldNames_[index].assign(contentOf(line_));
      ++index;
    }
    if (marker == '*') return;
  }
  ended_ = true;
}

bool DataSource::readRecord(ReadMode mode, MergeRecord* record) {
  if (ended_) return false;
  record->complete = false;
  bool any = mode == ReadMode::kLetter ? readLetterRecord(record) : readLabelRecord(record);
  if (!record->complete) ended_ = true;
  if (!any) return false;
  record->number = ++recordNumber_;
  return true;
}

bool DataSource::readLetterRecord(MergeRecord* record) {
  size_t used = 0;              // fields stored in the record
  size_t index = 0;             // position of the current field in the record, from 0
  size_t lineCount = 0;         // lines stored in the current field
  MergeField* field = nullptr;  // null for a field beyond the header's count
  bool inField = false;
  bool any = false;
  while (reader_.readLine(&line_)) {
    any = true;
    if (reader_.lineWasCut()) noteCut(recordNumber_ + 1);
    if (!inField) {
      inField = true;
      lineCount = 0;
      field = index < fieldNames_.size() ? &takeField(record->fields, used) : nullptr;
      if (field != nullptr) {
        field->name.assign(fieldNames_[index]);
        field->ended = false;
      }
    }
    char marker = markerOf(line_);
    if (field != nullptr) {
      std::string_view content = contentOf(line_);
      while (!content.empty()) {
        unsigned char last = static_cast<unsigned char>(content.back());
        if (last != 13 && last != 10 && last != 255) break;
        content.remove_suffix(1);
      }
      setLine(field->lines, lineCount++, content);
    }
    if (marker == '-') continue;
    // Any other line, an empty one included, is the field's last.
    if (field != nullptr) {
      field->lines.resize(lineCount);
      field->ended = true;
    }
    inField = false;
    ++index;
    if (marker == '*') {
      record->complete = true;
      break;
    }
  }
  // A field cut off by the end of the file keeps the lines read.
  if (inField && field != nullptr) field->lines.resize(lineCount);
  record->fields.resize(used);
  return any;
}

bool DataSource::readLabelRecord(MergeRecord* record) {
  size_t used = 0;
  size_t index = 0;
  size_t lineCount = 0;
  MergeField* field = nullptr;
  bool inField = false;
  bool any = false;
  while (reader_.readLine(&line_)) {
    any = true;
    if (reader_.lineWasCut()) noteCut(recordNumber_ + 1);
    char marker = markerOf(line_);
    if (!isFieldMarker(marker)) continue;
    if (!inField) {
      inField = true;
      lineCount = 0;
      field = index < fieldNames_.size() ? &takeField(record->fields, used) : nullptr;
      if (field != nullptr) {
        field->name.assign(fieldNames_[index]);
        field->ended = true;  // label mode keeps only fields that a field end closed
      }
    }
    if (field != nullptr) setLine(field->lines, lineCount++, contentOf(line_));
    if (marker == '-') continue;
    if (field != nullptr) field->lines.resize(lineCount);
    inField = false;
    ++index;
    if (marker == '*') {
      record->complete = true;
      break;
    }
  }
  // Continuation lines that no field-end line closed make no field.
  if (inField && field != nullptr) --used;
  record->fields.resize(used);
  return any;
}

bool DataSource::readContinuedLabelField(std::string_view first, size_t index, int32_t record,
                                         LabelField* field) {
  const bool named = index < fieldNames_.size();
  if (named) joined_.assign(contentOf(first));
  while (reader_.readLine(&line_)) {
    if (reader_.lineWasCut()) noteCut(record);
    const char marker = markerOf(line_);
    if (!isFieldMarker(marker)) continue;
    if (named) {
      joined_.append("\r\n");
      joined_.append(contentOf(line_));
    }
    if (marker == '-') continue;
    field->index = index;
    field->value = named ? std::string_view(joined_) : std::string_view();
    field->endsRecord = marker == '*';
    return true;
  }
  ended_ = true;
  return false;
}

void DataSource::close() {
  reader_.close();
  fieldNames_.clear();
  fieldCount_ = 0;
  recordNumber_ = 0;
  ended_ = false;
}

std::string joinedValue(const MergeField& field) {
  std::string value;
  for (size_t i = 0; i < field.lines.size(); ++i) {
    if (i > 0) value.append("\r\n");
    value.append(field.lines[i]);
  }
  return value;
}

}  // namespace qor
