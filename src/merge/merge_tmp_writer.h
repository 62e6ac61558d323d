#ifndef QOR_MERGE_MERGE_TMP_WRITER_H_
#define QOR_MERGE_MERGE_TMP_WRITER_H_

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/line_reader.h"
#include "merge/data_source.h"
#include "platform/host_fs.h"
#include "settings/merge_options.h"

namespace qor {

class DateFormatter;

// The five written forms of the issue date: "FEC0", "FEC1", "FECHA", "FEC3", "FEC4".
using IssueDateForms = std::array<std::string, 5>;

// The forms of the packed date `datExp` in `language`, as merge.tmp carries them.
IssueDateForms issueDateForms(const DateFormatter& dates, const std::string& datExp,
                              const std::string& language);

// merge.tmp: the values of one data record for the template interpreter. Each entry is a name
// line (byte 127 + name) and value lines, the last one carrying byte 255. A run writes the file
// afresh for every record and leaves it holding the last one; as nothing reads it but the run
// itself, which takes each record's entries from bytes(), the records are put together in
// memory and only the last goes to the file, when it is closed: a write to the disk for every
// record would cost more than the letter it serves.
class MergeTmpWriter {
 public:
  // Starts the entries of a record. The file is created (or emptied) the first time and kept
  // open for the records after it.
  void create(const std::string& path);
  void writeField(const MergeField& field) { appendField(field, &bytes_); }
  // The entry writeField writes for `field`, appended to `out`.
  static void appendField(const MergeField& field, std::string* out);
  // What writeField writes for each of `fields` and then `closing` (whole entries, whose lines
  // splitLines gives as `closingLines`), into `out`, with its lines into `lines`, for a run that
  // puts a record's entries together on another thread and hands them over with takeBytes. The
  // lines are those splitLines finds in `out`: each entry line is one line, as the names and
  // values of a data source hold no CR and no byte 26.
  static void putRecord(const std::vector<MergeField>& fields, std::string_view closing,
                        const LineSpans& closingLines, std::string* out, LineSpans* lines);
  // "MEM1".."MEM8" from the letterhead, then the five date forms.
  void writeClosing(const Letterhead& letterhead, const IssueDateForms& dates);
  // The same entries already put together by closingEntries, for a run that writes them after
  // every record.
  void writeClosing(std::string_view entries) { put(entries); }
  // The bytes writeClosing writes for `letterhead` and `dates`.
  static std::string closingEntries(const Letterhead& letterhead, const IssueDateForms& dates);
  // The current record's entries are `bytes`, put together elsewhere (its storage is swapped
  // with the writer's, which `bytes` gets back).
  void takeBytes(std::string* bytes) { bytes_.swap(*bytes); }
  // Writes the last record's entries to the file and closes it.
  void close();

  // True when the file was created, so that bytes() is what it holds for the current record;
  // when it is false, the file holds what could be written, if anything.
  bool intact() const { return intact_; }
  const std::string& bytes() const { return bytes_; }

 private:
  void put(std::string_view s);

  OutputFile file_;
  std::string path_;   // of the open file
  std::string bytes_;  // of the current record
  bool intact_ = false;
};

}  // namespace qor

#endif  // QOR_MERGE_MERGE_TMP_WRITER_H_
