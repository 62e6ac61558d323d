// The CSV importer on a fuzzed file: import it as the options of the first byte say, and check
// that a failed import writes nothing, that a written data source reads back through the merge
// program's reader with the rows the importer counted, and that exporting it with every byte
// kept and importing that again gives the very same data source. Input: one byte of options,
// then the CSV.

#include <cstdint>
#include <string>
#include <vector>

#include "convert/csv_export.h"
#include "convert/csv_import.h"
#include "merge/data_source.h"
#include "testing/faults.h"
#include "testing/fuzz_input.h"
#include "testing/installation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 64 * 1024) return 0;
  const uint8_t flags = data[0];
  qor::testing::TempFolder dir;
  qor::testing::writeFile(dir.path() + "in.csv",
                          std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  qor::CsvImportOptions options;
  options.mode = (flags & 1) != 0 ? qor::ReadMode::kLabel : qor::ReadMode::kLetter;
  static constexpr char kDelimiters[] = {0, ',', ';', '\t'};
  options.delimiter = kDelimiters[(flags >> 1) & 3];
  static constexpr qor::InputEncoding kEncodings[] = {
      qor::InputEncoding::kUtf8, qor::InputEncoding::kWindows1252, qor::InputEncoding::kLatin1,
      qor::InputEncoding::kUtf8};
  options.encoding = kEncodings[(flags >> 3) & 3];
  options.transliterate = (flags & 32) != 0;

  const std::string out = dir.path() + "out.txt";
  const qor::CsvImportResult imported = qor::importCsv(dir.path() + "in.csv", out, options);
  if (!imported.written) {
    qor::fuzz::require(!qor::testing::fileIsThere(out), "a failed import writes nothing");
    return 0;
  }
  qor::DataSource source;
  qor::fuzz::require(source.open(out), "a written data source opens");
  source.countHeaderFields();
  source.readHeader(options.mode);
  qor::MergeRecord record;
  long rows = 0;
  while (source.readRecord(options.mode, &record)) {
    qor::fuzz::require(record.complete, "every record written is whole");
    ++rows;
  }
  qor::fuzz::require(rows == imported.rows, "the reader finds the rows the importer wrote");

  qor::CsvExportOptions exact;
  exact.mode = options.mode;
  exact.exactValues = true;
  const qor::CsvExportResult exported = qor::exportCsv(out, dir.path() + "back.csv", exact);
  qor::fuzz::require(exported.written, "an imported data source exports");
  // Imported again with the delimiter it was written with: a file of one column may hold others
  // that detection would take for its delimiter.
  qor::CsvImportOptions again;
  again.mode = options.mode;
  again.delimiter = exact.delimiter;
  const qor::CsvImportResult back =
      qor::importCsv(dir.path() + "back.csv", dir.path() + "back.txt", again);
  qor::fuzz::require(back.written, "an exported data source imports again");
  qor::fuzz::require(qor::testing::readFile(dir.path() + "back.txt") == qor::testing::readFile(out),
                     "export and import again give the same data source");
  return 0;
}
