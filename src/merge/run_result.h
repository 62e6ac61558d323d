#ifndef QOR_MERGE_RUN_RESULT_H_
#define QOR_MERGE_RUN_RESULT_H_

#include <cstdint>
#include <string>

namespace qor {

// What a letter or label run did, as its caller hands it on to the print program.
struct RunResult {
  bool spoolCreated = false;  // qorprint.tmp was created (emptied) by this run
  bool spoolWhole = false;    // and every byte meant for it was written
  bool mailFlag = false;      // a record carried a mail address
  int64_t records = 0;        // complete data records read
  int64_t letters = 0;        // letter documents printed, copies included
  int64_t labels = 0;         // labels placed for records, copies included
  int64_t mail = 0;           // printed letter documents that carry a mail address
  // What the spool holds, as it was written: its pages (letter pages or label sheets), its
  // documents (SEND lines), and of them those that name a mail address.
  int64_t spoolPages = 0;
  int64_t spoolDocuments = 0;
  int64_t spoolMailed = 0;
  // Records with a line past its bound: a data line longer than kDataLineBytes, or a text line
  // whose fields would grow it past kSubstitutedLineBytes (cut there); the first one's number
  // (2 for the first data record), 0 when none.
  int64_t overlongRecords = 0;
  int32_t firstOverlongRecord = 0;
  // The language section each letter document (SEND line) prints in, in spool order, one
  // letter each: C, G, O, S, or "-" for a section of another code.
  std::string documentLanguages;
};

}  // namespace qor

#endif  // QOR_MERGE_RUN_RESULT_H_
