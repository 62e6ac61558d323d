#ifndef QOR_MERGE_DATA_SOURCE_H_
#define QOR_MERGE_DATA_SOURCE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/text.h"

namespace qor {

// The two runs read field lines by slightly different rules: letters keep every line of a field
// and drop trailing CR, LF and 255 bytes; labels keep only marked lines, unchanged.
enum class ReadMode { kLetter, kLabel };

struct MergeField {
  std::string name;                // the header name at the field's position
  std::vector<std::string> lines;  // the contents of the field's lines, one entry per line
  bool ended = true;  // false when the file ended right after one of its continuation lines
};

struct MergeRecord {
  int32_t number = 0;  // 1 is the header
  std::vector<MergeField> fields;
  bool complete = false;  // the record-end line was read
};

// Reads a data-source file: a header record naming the fields, then the data records whose
// fields match those names by position. Each line starts with a marker: "-" a field goes on,
// "+" a field ends, "*" the record ends. The file is streamed: one record in memory at a time,
// whatever its size. A file that cannot be opened reads as empty.
// A field of a data record as the label run takes it, read one at a time.
struct LabelField {
  size_t index = 0;         // the field's position in its record, from 0
  std::string_view value;   // its lines joined by CR LF; empty beyond the header's names
  bool endsRecord = false;  // the record-end line closed it
};

class DataSource {
 public:
  DataSource() = default;
  DataSource(const DataSource&) = delete;
  DataSource& operator=(const DataSource&) = delete;

  // False (and the source reads as empty) when the file cannot be opened.
  bool open(const std::string& path);
  // The number of "+" and "*" lines up to and including the first "*" line; the next read
  // starts again at the file's first byte.
  int16_t countHeaderFields();
  // Reads record 1 into fieldNames(), which has exactly countHeaderFields() entries; header
  // lines beyond them are read and ignored.
  void readHeader(ReadMode mode);
  // Reads the next data record into `record`, reusing its storage. Fields beyond the header's
  // count are read and ignored. A record cut off by the end of the file comes back with
  // complete false; after it, and at the end of the data, the result is false.
  bool readRecord(ReadMode mode, MergeRecord* record);
  // Label mode without a record in memory: the next field that a field-end or record-end line
  // closes, its value valid until the next read. A field whose index is beyond the header's
  // names is read and should be ignored. The fields a record cut off by the end of the file
  // closed come back too, but none of them ends the record. False at the end of the data.
  // Inline for a field of one line, as nearly all are: the label run reads every field of the
  // data this way.
  bool readLabelField(LabelField* field) {
    if (ended_) return false;
    std::string_view line;
    while (reader_.readLine(&line)) {
      const char marker = line.empty() ? '\0' : line[0];
      if (marker == '-') return readContinuedLabelField(line, field);
      if (marker != '+' && marker != '*') continue;
      const bool named = labelFieldIndex_ < fieldNames_.size();
      field->index = labelFieldIndex_;
      field->value = named ? line.substr(1) : std::string_view();
      field->endsRecord = marker == '*';
      labelFieldIndex_ = marker == '*' ? 0 : labelFieldIndex_ + 1;
      return true;
    }
    ended_ = true;
    return false;
  }
  const std::vector<std::string>& fieldNames() const { return fieldNames_; }
  void close();

 private:
  bool readLetterRecord(MergeRecord* record);
  bool readLabelRecord(MergeRecord* record);
  // readLabelField from the first line of a field of several, which `first` holds.
  bool readContinuedLabelField(std::string_view first, LabelField* field);

  LineReader reader_;
  std::string_view line_;  // the line just read, in the reader's buffer
  std::vector<std::string> fieldNames_;
  int16_t fieldCount_ = 0;
  int32_t recordNumber_ = 0;
  size_t labelFieldIndex_ = 0;  // the position of the field readLabelField reads next
  std::string joined_;          // the lines of a label field of more than one line
  bool ended_ = false;          // the end of the data was met, inside a record or between records
};

// The value a label takes from a field: its lines joined by CR LF.
std::string joinedValue(const MergeField& field);

}  // namespace qor

#endif  // QOR_MERGE_DATA_SOURCE_H_
