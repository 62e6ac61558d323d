#ifndef QOR_CHECK_DATA_SOURCE_CHECK_H_
#define QOR_CHECK_DATA_SOURCE_CHECK_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "check/finding.h"
#include "settings/merge_options.h"

namespace qor {

// A complete data record of a letter run, as far as its language goes.
struct RecordLanguage {
  int32_t number = 0;                  // 2 for the first data record
  long line = 0;                       // its first line in the file
  std::optional<std::string> DESLANG;  // the value of its DESLANG field, when it has one
};

// What the check of the data source learnt for the checks after it.
struct DataSourceFacts {
  bool usable = false;  // read, with a header
  std::string shown;    // its host path
  std::vector<std::string> fieldNames;
  // Complete letter records with fewer fields than the header names: their last fields are
  // absent, so a reference to one prints as it stands. Of them, in file order, only those that
  // can be among the first five of any field count and below are kept (a record is passed over
  // once five with as many fields or fewer came before it), so that memory does not grow with
  // the file; shortRecordCounts[f] counts them all by their number of fields f.
  struct ShortRecord {
    long line = 0;
    long fields = 0;
  };
  std::vector<ShortRecord> shortRecords;
  std::vector<long> shortRecordCounts;
};

// Checks the data source that the option Merge names, read as the run `run` (letters or
// labels) reads it: its bytes, the header, the structure of every record, the last record, and
// the special fields (DESMAIL addresses and DES0 references, whose archive paths must stay in
// DOCUMENT\ of the root folder, for letters; DES0 to DES4 for
// labels). `rootFolder` is the one archive paths lie under. The file is read as a stream, in
// memory that does not grow with it; a letter run's complete records are handed to
// `eachRecord`, in file order, as they are read.
DataSourceFacts checkDataSource(const MergeOptions& options, MergeRun run,
                                const std::string& rootFolder, FindingList& findings,
                                const std::function<void(const RecordLanguage&)>& eachRecord = {});

// Reports the first `limit` findings of one kind as they come and the rest as one line.
class FindingCap {
 public:
  explicit FindingCap(int limit = 5) : limit_(limit) {}
  // True when the next finding of this kind is to be reported.
  bool take() { return ++count_ <= limit_; }
  // "... and N more" as one finding at the end, when some were left out.
  void finish(FindingList& findings, const std::string& file, Severity severity,
              const std::string& what) const;

 private:
  int limit_;
  long count_ = 0;
};

}  // namespace qor

#endif  // QOR_CHECK_DATA_SOURCE_CHECK_H_
