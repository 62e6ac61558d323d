#ifndef QOR_CONVERT_CSV_EXPORT_H_
#define QOR_CONVERT_CSV_EXPORT_H_

#include <string>

#include "convert/import_message.h"
#include "merge/data_source.h"

namespace qor {

struct CsvExportOptions {
  ReadMode mode = ReadMode::kLetter;  // the run whose reading of the data source is shown
  char delimiter = ',';
  bool byteOrderMark = false;  // some spreadsheets take a CSV for UTF-8 only with one
  // Every value as it is, even one a spreadsheet would run as a formula (see exportCsv).
  bool exactValues = false;
};

struct CsvExportResult {
  bool written = false;
  bool inputFailed = false;
  long rows = 0;
  ImportMessages messages;  // rows are the data source's records: the header is 1
};

// Writes the data source `inputPath`, read as the run of `options.mode` reads it, as a UTF-8
// CSV file: the header's names, then one row a record, a field of several lines as one value
// with line breaks. Fields are quoted only when they need it. A record cut off by the end of the
// file is left out, as the runs print none. The output appears whole or not at all.
// Data sources are untrusted, and a spreadsheet runs a cell that begins with "=", "+", "-", "@",
// a tab or a CR as a formula: unless `exactValues`, such a value (a plain number aside) is
// written with a leading apostrophe, which makes it text, and a warning names each cell changed.
// With `exactValues` every byte is kept, and importing the CSV gives the data source back.
CsvExportResult exportCsv(const std::string& inputPath, const std::string& outputPath,
                          const CsvExportOptions& options);

}  // namespace qor

#endif  // QOR_CONVERT_CSV_EXPORT_H_
