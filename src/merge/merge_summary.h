#ifndef QOR_MERGE_MERGE_SUMMARY_H_
#define QOR_MERGE_MERGE_SUMMARY_H_

#include <array>
#include <string>
#include <string_view>

#include "app/merge_options.h"
#include "merge/data_source.h"
#include "platform/host_fs.h"

namespace qor {

class DateFormatter;

// The five written forms of the issue date: "FEC0", "FEC1", "FECHA", "FEC3", "FEC4".
using IssueDateForms = std::array<std::string, 5>;

// The forms of the packed date `datExp` in `language`, as merge.tmp carries them.
IssueDateForms issueDateForms(DateFormatter& dates, const std::string& datExp,
                              const std::string& language);

// merge.tmp: the values of one data record for the template interpreter. Each entry is a name
// line (byte 127 + name) and value lines, the last one carrying byte 255. The bytes written are
// kept as well, so that the interpreter need not read the file back.
class MergeSummaryFile {
 public:
  // Creates or empties the file. The file of the previous record, when it is still open at the
  // same path, is written again from its start instead: reopening and emptying it for every
  // record costs more than the record itself.
  void create(const std::string& path);
  void writeField(const MergeField& field);
  // "MEM1".."MEM8" from the letterhead, then the five date forms.
  void writeClosing(const Letterhead& letterhead, const IssueDateForms& dates);
  // The same entries already put together by closingEntries, for a run that writes them after
  // every record.
  void writeClosing(std::string_view entries) { put(entries); }
  // The bytes writeClosing writes for `letterhead` and `dates`.
  static std::string closingEntries(const Letterhead& letterhead, const IssueDateForms& dates);
  // The record is complete: every byte goes to the file, which stays open for the next create.
  void finishRecord();
  void close();

  // True when the file was created and every byte written since has reached it, so that
  // bytes() is exactly what it holds.
  bool intact() const { return intact_; }
  const std::string& bytes() const { return bytes_; }

 private:
  void put(std::string_view s);
  void writePending();

  OutputFile file_;
  std::string path_;  // of the open file
  std::string bytes_;
  size_t written_ = 0;  // bytes of bytes_ already handed to the file
  bool intact_ = false;
};

}  // namespace qor

#endif  // QOR_MERGE_MERGE_SUMMARY_H_
