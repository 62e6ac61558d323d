#ifndef QOR_MERGE_MERGE_TMP_READER_H_
#define QOR_MERGE_MERGE_TMP_READER_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/line_reader.h"

namespace qor {

// The entries of one record file (merge.tmp), read once, so that a template's field references
// are looked up without reading the file again for every text line. Lookup follows the file
// reader's model (see merge_tmp_format.h): scanning from the start, every line whose first byte
// is 127 is a name line; the first name line equal to the reference name
// (ASCII case ignored) wins; its value lines run up to and including the first line holding
// byte 255 (the value ends before that byte), or to the end of the file (then `terminated` is
// false).
class MergeTmpReader {
 public:
  struct Value {
    // Views of the file's bytes, valid while the MergeTmpReader holds them (until the next assign);
    // the last one without the byte 255 and what follows it.
    std::vector<std::string_view> lines;
    bool terminated = false;
    bool anyMarker = false;  // the first line holds "@" or "#"
  };

  MergeTmpReader() = default;
  // A copy or a moved file makes its values anew: they are views of its own bytes.
  MergeTmpReader(const MergeTmpReader& other) { *this = other; }
  MergeTmpReader(MergeTmpReader&& other) noexcept { *this = std::move(other); }
  MergeTmpReader& operator=(const MergeTmpReader& other);
  MergeTmpReader& operator=(MergeTmpReader&& other) noexcept;

  // The entries of a file holding `bytes`, its lines read as LineReader reads them.
  static MergeTmpReader fromBytes(std::string_view bytes);
  // The same in place, keeping the storage of the file read before: a run reads one per record.
  // A MergeTmpReader made by default has no entries.
  void assign(std::string_view bytes);
  // assign(bytes) for bytes whose lines are already split: `lines` is splitLines(bytes) (the
  // line reader's rules on bytes in memory), made where the bytes were put together, on another
  // thread.
  void assign(std::string_view bytes, const LineSpans& lines);
  // nullopt when the file cannot be opened.
  static std::optional<MergeTmpReader> load(const std::string& path);

  // nullptr when no name line matches `name`.
  const Value* find(std::string_view name) const;

 private:
  std::string_view line(size_t i) const {
    return std::string_view(bytes_).substr(lines_[i].first, lines_[i].second);
  }

  bool sameName(size_t n, size_t length, uint64_t head, std::string_view name) const;
  // Finds the name lines of lines_ and makes the name table, unless the names are those of the
  // file before.
  void indexNames();

  std::string bytes_;
  LineSpans lines_;  // offset and length of each line in bytes_
  // The bytes and lines of the file assigned before, while the next one is read: when its
  // names are those of the one before, in the same order, the name table stays as it is.
  std::string previousBytes_;
  LineSpans previousLines_;
  // The lines whose first byte is 127, with what a lookup compares first.
  struct NameLine {
    size_t line;    // index in lines_
    size_t length;  // of the name, the byte 127 not counted
    uint64_t head;  // the name's first eight bytes in upper case, packed (see packedHead)
  };
  std::vector<NameLine> nameLines_;
  // Open addressing over the distinct names, each slot holding 1 + the index in nameLines_ of
  // the first name line of that name, or 0: a record's few dozen lookups then cost one probe
  // or two each instead of a pass over its names.
  std::vector<uint32_t> slots_;
  size_t slotMask_ = 0;
  // The value of each name line, made on its first lookup (values_ may hold more entries, left
  // from an earlier file for their storage): a file whose value lines often begin
  // with 127 would otherwise hold many long overlapping values.
  mutable std::vector<Value> values_;
  // values_[n] is made for the current file when made_[n] is its generation.
  mutable std::vector<uint32_t> made_;
  uint32_t generation_ = 1;
};

}  // namespace qor

#endif  // QOR_MERGE_MERGE_TMP_READER_H_
