#ifndef QOR_MERGE_RECORD_BLOCKS_H_
#define QOR_MERGE_RECORD_BLOCKS_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/byte_scan.h"
#include "merge/data_source.h"
#include "platform/host_fs.h"

namespace qor {

// Bytes of a block, in storage that grows without being filled first and is used again from
// block to block.
struct ByteBlock {
  std::unique_ptr<char[]> bytes;
  size_t room = 0;
  size_t size = 0;
  std::string_view view() const { return std::string_view(bytes.get(), size); }
  // Room for `more` bytes after the `size` held.
  void makeRoom(size_t more);
};

// Reads the data records of a data source (after its header) in blocks of whole records, for a
// run that takes the blocks apart on several threads: every block but the last ends just after
// a record-end line and its line end, so that its lines are the file's lines (as LineReader and
// DataSource read them) and a thread taking it apart needs only what the records before it left.
// The data ends at the file's end or its first byte 26, as LineReader has it.
class RecordBlockReader {
 public:
  RecordBlockReader() = default;
  RecordBlockReader(const RecordBlockReader&) = delete;
  RecordBlockReader& operator=(const RecordBlockReader&) = delete;

  // Opens `path` and passes over its header record. False when the file cannot be opened; it
  // then has no records. A file without records gives one empty last block.
  bool open(const std::string& path);

  // The next block into `block`: whole records, about `bytes` of them and at most `maxRecords`,
  // or more bytes where one record is longer. The last block holds the rest of the data, a
  // record cut off by its end included; `*last` says so. `*records` counts its record ends.
  // False, with nothing given, once the last block has been.
  bool next(size_t bytes, int64_t maxRecords, ByteBlock* block, int64_t* records, bool* last);
  // Appends to the block the next `records` whole records, or as many as the data still has,
  // which the next block begins with again; returns how many it appended.
  int64_t appendAhead(int64_t records, ByteBlock* block);

  // A read error, not the end of the file, stopped the data.
  bool failed() const { return file_.failed(); }
  void close();

 private:
  // Reads up to `most` more bytes of the file onto the pending ones: false at the end of the data.
  bool fill(size_t most);
  // Reads until `size` bytes are pending or the data ends.
  void fillTo(size_t size);
  // Counts record ends from `from` on, at most `most` of them, among the pending bytes; sets
  // `*after` just past the last one counted (left as it was when none is).
  int64_t countRecordEnds(size_t from, size_t end, int64_t most, size_t* after) const;
  // Sets `*after` just past the last record end among the first `end` pending bytes; false when
  // they hold none.
  bool lastRecordEnd(size_t end, size_t* after) const;

  InputFile file_;
  ByteBlock pending_;  // bytes read and not given yet

  bool ended_ = true;  // no more bytes come from the file
  bool given_ = true;  // the last block was given
};

// The label fields of whole records in memory, as DataSource::readLabelFields gives the fields of
// the same lines: take(field) for each field a field-end or record-end line closes, its value
// valid during the call, and cut(record) for each line longer than kDataLineBytes, `record`
// counting the record-end lines before it. `names` is the header's count of names; fields
// beyond it come with empty values. Bytes that end inside a record give the fields that their
// lines close, none of them ending a record, as at the end of a file.
class LabelFieldParser {
 public:
  template <typename Take, typename Cut>
  void parse(std::string_view bytes, size_t names, Take take, Cut cut);

 private:
  std::string joined_;  // the lines of a field of more than one line
};

template <typename Take, typename Cut>
void LabelFieldParser::parse(std::string_view bytes, size_t names, Take take, Cut cut) {
  const char* const data = bytes.data();
  const size_t size = bytes.size();
  size_t pos = 0;
  size_t index = 0;      // the field's position in its record
  int64_t record = 0;    // record-end lines read
  bool joining = false;  // inside a field of several lines
  bool joinedNamed = false;
  while (pos < size) {
    const size_t k = findCarriageReturn(data + pos, size - pos);
    std::string_view line(data + pos, k);
    pos += k;
    if (pos < size) {
      ++pos;  // the CR, and an LF right after it
      if (pos < size && data[pos] == '\n') ++pos;
    }
    if (line.size() > kDataLineBytes) {
      line = line.substr(0, kDataLineBytes);
      cut(record);
    }
    const char marker = line.empty() ? '\0' : line[0];
    if (marker != '-' && marker != '+' && marker != '*') continue;
    if (joining) {
      if (joinedNamed) {
        joined_.append("\r\n");
        joined_.append(line.substr(1));
      }
      if (marker == '-') continue;
      joining = false;
      take(LabelField{index, joinedNamed ? std::string_view(joined_) : std::string_view(),
                      marker == '*'});
    } else if (marker == '-') {
      joining = true;
      joinedNamed = index < names;
      if (joinedNamed) joined_.assign(line.substr(1));
      continue;
    } else {
      take(LabelField{index, index < names ? line.substr(1) : std::string_view(), marker == '*'});
    }
    ++index;
    if (marker == '*') {
      index = 0;
      ++record;
    }
  }
}

}  // namespace qor

#endif  // QOR_MERGE_RECORD_BLOCKS_H_
