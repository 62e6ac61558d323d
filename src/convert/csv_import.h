#ifndef QOR_CONVERT_CSV_IMPORT_H_
#define QOR_CONVERT_CSV_IMPORT_H_

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "convert/amount_words_field.h"
#include "convert/character_set.h"
#include "convert/import_message.h"
#include "merge/data_source.h"

namespace qor {

struct CsvImportOptions {
  ReadMode mode = ReadMode::kLetter;  // the run that will read the data source
  char delimiter = 0;                 // 0: the one of ",", ";" and tab the header row uses most
  InputEncoding encoding = InputEncoding::kUtf8;
  bool transliterate = false;  // a character code page 850 lacks becomes the closest one
  // Values the merge reads and then prints wrong or not at all are errors, not warnings.
  bool strict = false;
  // Field names given to columns: (field, column), both in UTF-8 as typed.
  std::vector<std::pair<std::string, std::string>> renames;
  AmountWordsOptions words;  // fields of amounts in words to add (letters)
  // Called every so many rows, with the rows read so far.
  std::function<void(long)> progress;
};

struct CsvImportResult {
  bool written = false;      // the output is in place, whole
  bool inputFailed = false;  // a file could not be read or written (the messages say which)
  long rows = 0;             // data rows written
  char delimiter = ',';      // the delimiter used
  ImportMessages messages;   // rows and columns of the CSV: row 1 is the header
};

// Reads the CSV file `inputPath` as spreadsheets write it (quoted fields holding delimiters,
// doubled quotes and line breaks; rows ended by CR LF, LF or CR; the first row naming the
// fields) and writes `outputPath` as a data source the merge program reads in `options.mode`:
// code page 850, one record a row, a value's line breaks as lines of its field. The file is
// streamed, a row at a time. Anything the data source cannot carry is an error at its row and
// column, and then nothing is written: the output appears whole or not at all.
CsvImportResult importCsv(const std::string& inputPath, const std::string& outputPath,
                          const CsvImportOptions& options);

}  // namespace qor

#endif  // QOR_CONVERT_CSV_IMPORT_H_
