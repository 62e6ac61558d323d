// The data source writer on fuzzed values: whatever a value holds, once checkLine() passes its
// lines, the data source reader gives back the names and values written, in letter and in label
// mode. The first byte chooses the mode and the number of fields; the rest, cut at the byte 0,
// gives the names and then the values, lines joined by CR LF.

#include <cstdint>
#include <string>
#include <vector>

#include "merge/data_source.h"
#include "merge/data_source_writer.h"
#include "testing/fuzz_input.h"
#include "testing/installation.h"

namespace {

// `value` with the bytes the data source cannot carry in `mode` left out of each line.
std::string carried(const std::string& value, qor::ReadMode mode) {
  std::string out;
  size_t start = 0;
  for (;;) {
    const size_t end = value.find("\r\n", start);
    std::string line =
        value.substr(start, end == std::string::npos ? std::string::npos : end - start);
    for (qor::LineCheck c = qor::checkLine(line, mode); c.problem != qor::LineProblem::kNone;
         c = qor::checkLine(line, mode)) {
      line.erase(c.offset, 1);
    }
    out += line;
    if (end == std::string::npos) return out;
    out += "\r\n";
    start = end + 2;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const qor::ReadMode mode = data[0] & 1 ? qor::ReadMode::kLabel : qor::ReadMode::kLetter;
  const size_t fields = 1 + (data[0] >> 1) % 6;
  std::vector<std::string> pieces = qor::fuzz::splitInput(data + 1, size - 1, 64);
  while (!pieces.empty() && pieces.back().empty()) pieces.pop_back();

  std::vector<std::string> names(fields);
  std::vector<std::vector<std::string>> records;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i < fields) {
      std::string name = pieces[i];
      // A name is one line: CR LF left out with the rest.
      for (qor::LineCheck c = qor::checkLine(name, qor::ReadMode::kLabel);
           c.problem != qor::LineProblem::kNone; c = qor::checkLine(name, qor::ReadMode::kLabel)) {
        name.erase(c.offset, 1);
      }
      names[i] = name;
      continue;
    }
    if ((i - fields) % fields == 0) records.emplace_back(fields);
    records.back()[(i - fields) % fields] = carried(pieces[i], mode);
  }

  std::string bytes;
  qor::DataSourceWriter writer(&bytes);
  writer.writeHeader(names);
  for (const auto& values : records) writer.writeRecord(values);

  qor::testing::TempFolder folder;
  qor::testing::writeFile(folder.path() + "data.txt", bytes);
  qor::DataSource source;
  qor::fuzz::require(source.open(folder.path() + "data.txt"), "the written file opens");
  qor::fuzz::require(source.countHeaderFields() == static_cast<int16_t>(fields),
                     "the header counts the names written");
  source.readHeader(mode);
  qor::fuzz::require(source.fieldNames() == names, "the names come back");
  qor::MergeRecord record;
  size_t read = 0;
  while (source.readRecord(mode, &record)) {
    qor::fuzz::require(read < records.size(), "no more records than were written");
    qor::fuzz::require(record.complete, "every record written is complete");
    qor::fuzz::require(record.fields.size() == fields, "every field comes back");
    for (size_t k = 0; k < fields; ++k) {
      qor::fuzz::require(qor::joinedValue(record.fields[k]) == records[read][k],
                         "every value comes back as written");
    }
    ++read;
  }
  qor::fuzz::require(read == records.size(), "every record comes back");
  return 0;
}
