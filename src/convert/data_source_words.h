#ifndef QOR_CONVERT_DATA_SOURCE_WORDS_H_
#define QOR_CONVERT_DATA_SOURCE_WORDS_H_

#include <string>

#include "convert/amount_words_field.h"
#include "convert/import_message.h"

namespace qor {

struct DataSourceWordsResult {
  bool written = false;
  bool inputFailed = false;  // a file could not be read or written (the messages say which)
  long rows = 0;             // data records written
  ImportMessages messages;   // by record number: the header is record 1
};

// Reads the letter data source `inputPath` as the letter run does and writes it to `outputPath`
// (which may be the same file) with the fields of `options` added to every record. A record cut
// off by the end of the file is left out, as the run prints none. Nothing is written when an
// amount cannot be read or a record has fewer fields than the header.
// With `strict`, a DESLANG the letters cannot print in is an error, not a warning.
DataSourceWordsResult addAmountWords(const std::string& inputPath, const std::string& outputPath,
                                     const AmountWordsOptions& options, bool strict = false);

}  // namespace qor

#endif  // QOR_CONVERT_DATA_SOURCE_WORDS_H_
