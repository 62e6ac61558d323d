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

// Letter mode's fields of one record from its lines, next(&line) giving each in turn, false at
// the end of the data; whether any line came.
template <typename Next>
bool takeLetterFields(Next&& next, const std::vector<std::string>& names, MergeRecord* record) {
  size_t used = 0;              // fields stored in the record
  size_t index = 0;             // position of the current field in the record, from 0
  size_t lineCount = 0;         // lines stored in the current field
  MergeField* field = nullptr;  // null for a field beyond the header's count
  bool inField = false;
  bool any = false;
  std::string_view line;
  while (next(&line)) {
    any = true;
    if (!inField) {
      inField = true;
      lineCount = 0;
      field = index < names.size() ? &takeField(record->fields, used) : nullptr;
      if (field != nullptr) {
        field->name.assign(names[index]);
        field->ended = false;
      }
    }
    char marker = markerOf(line);
    if (field != nullptr) setLine(field->lines, lineCount++, letterLineContent(line));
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
  return takeLetterFields(
      [this](std::string_view* line) {
        if (!reader_.readLine(line)) return false;
        if (reader_.lineWasCut()) noteCut(recordNumber_ + 1);
        return true;
      },
      fieldNames_, record);
}

bool DataSource::readLetterRecordLines(LetterRecordLines* record, int32_t* number) {
  if (ended_) return false;
  record->bytes.clear();
  record->lines.clear();
  record->complete = false;
  bool any = false;
  while (reader_.readLine(&line_)) {
    any = true;
    if (reader_.lineWasCut()) noteCut(recordNumber_ + 1);
    record->lines.emplace_back(record->bytes.size(), line_.size());
    record->bytes.append(line_);
    if (markerOf(line_) == '*') {
      record->complete = true;
      break;
    }
  }
  if (!record->complete) ended_ = true;
  if (!any) return false;
  *number = ++recordNumber_;
  return true;
}

void takeApartLetterRecord(const LetterRecordLines& lines, const std::vector<std::string>& names,
                           MergeRecord* record) {
  record->complete = false;
  size_t next = 0;
  takeLetterFields(
      [&lines, &next](std::string_view* line) {
        if (next == lines.lines.size()) return false;
        const auto& [at, size] = lines.lines[next++];
        *line = std::string_view(lines.bytes.data() + at, size);
        return true;
      },
      names, record);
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
