#ifndef QOR_MERGE_DATA_SOURCE_H_
#define QOR_MERGE_DATA_SOURCE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/line_reader.h"
#include "base/text.h"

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

// The lines of a data record as letter mode reads them, one after the other in one string, for a
// reader that hands the record on to be taken apart on another thread (takeApartLetterRecord).
struct LetterRecordLines {
  std::string bytes;
  LineSpans lines;        // where each line lies in bytes, its marker included
  bool complete = false;  // the record-end line was read
};

// The record that readRecord in letter mode reads from these lines, with the header's `names`,
// reusing the record's storage; its number is left as it is.
void takeApartLetterRecord(const LetterRecordLines& lines, const std::vector<std::string>& names,
                           MergeRecord* record);

// visit(index, value) for each field of the record that a line ends, in order: its position and
// the last line's content as letter mode keeps it (the value a field of one line has).
template <typename Visit>
void forEachEndedLetterField(const LetterRecordLines& record, Visit visit);

// A field of a data record as the label run takes it, read one at a time.
struct LabelField {
  size_t index = 0;         // the field's position in its record, from 0
  std::string_view value;   // its lines joined by CR LF; empty beyond the header's names
  bool endsRecord = false;  // the record-end line closed it
};

// The longest data line read: more than any field prints (a line shows at most 240 columns, a
// sheet 200 lines). A longer line is cut to it, the rest up to its line end skipped, and its
// record counted among the cut ones, so that memory stays flat whatever one line holds.
inline constexpr size_t kDataLineBytes = 64 * 1024;

// Reads a data-source file: a header record naming the fields, then the data records whose
// fields match those names by position. Each line starts with a marker: "-" a field goes on,
// "+" a field ends, "*" the record ends. The file is streamed: one record in memory at a time,
// whatever its size. A file that cannot be opened reads as empty.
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
  // Reads the next data record into `record`, reusing its storage (label mode is for tests:
  // the label run reads with readLabelFields, which is held to it). Fields beyond the header's
  // count are read and ignored. A record cut off by the end of the file comes back with
  // complete false; after it, and at the end of the data, the result is false.
  bool readRecord(ReadMode mode, MergeRecord* record);
  // The same in letter mode, the record's lines only, and its number into `number`.
  bool readLetterRecordLines(LetterRecordLines* record, int32_t* number);
  // Label mode without a record in memory: take(field) for every field that a field-end or
  // record-end line closes, up to the end of the data, its value valid during the call. A field
  // whose index is beyond the header's names is read and should be ignored. The fields a record
  // cut off by the end of the file closed come too, but none of them ends the record.
  template <typename Take>
  void readLabelFields(Take take) {
    while (readLabelRecordFields(take)) {
    }
  }
  // The same for one record: take(field) for its fields, up to the one that ends it; false when
  // the data ended before any field came. Inline, with the field's position in a local, as the
  // label run reads all its data this way.
  template <typename Take>
  bool readLabelRecordFields(Take take) {
    if (ended_) return false;
    const size_t names = fieldNames_.size();
    size_t index = 0;
    const int32_t record = recordNumber_ + 1;
    bool any = false;
    std::string_view line;
    while (reader_.readLine(&line)) {
      if (reader_.lineWasCut()) noteCut(record);
      const char marker = line.empty() ? '\0' : line[0];
      if (marker == '+' || marker == '*') {
        any = true;
        take(LabelField{index, index < names ? line.substr(1) : std::string_view(), marker == '*'});
        ++index;
        if (marker == '*') {
          recordNumber_ = record;
          return true;
        }
      } else if (marker == '-') {
        LabelField field;
        if (!readContinuedLabelField(line, index, record, &field)) break;
        any = true;
        take(field);
        ++index;
        if (field.endsRecord) {
          recordNumber_ = record;
          return true;
        }
      }
    }
    ended_ = true;
    return any;
  }
  const std::vector<std::string>& fieldNames() const { return fieldNames_; }
  // Records with a line longer than kDataLineBytes, read so far, and the number of the first
  // (2 for the first data record; 0 when none).
  int64_t cutRecords() const { return cutRecords_; }
  int32_t firstCutRecord() const { return firstCutRecord_; }
  void close();

 private:
  bool readLetterRecord(MergeRecord* record);
  // For tests: readRecord in label mode.
  bool readLabelRecord(MergeRecord* record);
  // The field at `index` of several lines, the first of which `first` holds; false when the end
  // of the data comes before its last line.
  bool readContinuedLabelField(std::string_view first, size_t index, int32_t record,
                               LabelField* field);
  void noteCut(int32_t record) {
    if (record == lastCutRecord_) return;
    lastCutRecord_ = record;
    if (cutRecords_++ == 0) firstCutRecord_ = record;
  }

  LineReader reader_;
  std::string_view line_;  // the line just read, in the reader's buffer
  std::vector<std::string> fieldNames_;
  int16_t fieldCount_ = 0;
  int32_t recordNumber_ = 0;
  std::string joined_;  // the lines of a label field of more than one line
  bool ended_ = false;  // the end of the data was met, inside a record or between records
  int64_t cutRecords_ = 0;
  int32_t firstCutRecord_ = 0;
  int32_t lastCutRecord_ = 0;
};

// A letter field's line content: the line after its marker, without trailing CR, LF and 255.
inline std::string_view letterLineContent(std::string_view line) {
  std::string_view content = line.empty() ? std::string_view() : line.substr(1);
  while (!content.empty()) {
    const unsigned char last = static_cast<unsigned char>(content.back());
    if (last != 13 && last != 10 && last != 255) break;
    content.remove_suffix(1);
  }
  return content;
}

template <typename Visit>
void forEachEndedLetterField(const LetterRecordLines& record, Visit visit) {
  size_t index = 0;
  for (const auto& [at, size] : record.lines) {
    const std::string_view line(record.bytes.data() + at, size);
    const char marker = line.empty() ? '\0' : line[0];
    if (marker == '-') continue;
    // Any other line, an empty one included, is the field's last.
    visit(index++, letterLineContent(line));
    if (marker == '*') return;
  }
}

// For tests, beside readRecord in label mode: the value a label takes from a field, its lines
// joined by CR LF.
std::string joinedValue(const MergeField& field);

}  // namespace qor

#endif  // QOR_MERGE_DATA_SOURCE_H_
