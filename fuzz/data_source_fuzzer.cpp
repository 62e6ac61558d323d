// The data source in letter and label mode on a fuzzed file: every record is read to the end of
// the data, no record has more fields than the header names, and nothing follows a cut-off one.

#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "merge/data_source.h"
#include "testing/installation.h"

namespace {

void readAll(const std::string& path, qor::ReadMode mode) {
  qor::DataSource source;
  source.open(path);
  const int16_t count = source.countHeaderFields();
  qor::fuzz::require(count >= 0, "the field count is not negative");
  source.readHeader(mode);
  qor::fuzz::require(source.fieldNames().size() == static_cast<size_t>(count),
                     "the name table has one entry per counted field");
  qor::MergeRecord record;
  int32_t last = 1;
  bool cutOff = false;
  while (source.readRecord(mode, &record)) {
    qor::fuzz::require(!cutOff, "no record follows a cut-off one");
    qor::fuzz::require(record.number == last + 1, "records are numbered from 2 on");
    last = record.number;
    qor::fuzz::require(record.fields.size() <= static_cast<size_t>(count),
                       "a record holds at most the header's fields");
    for (size_t i = 0; i < record.fields.size(); ++i) {
      qor::fuzz::require(record.fields[i].name == source.fieldNames()[i],
                         "a field bears the header name of its position");
      if (mode == qor::ReadMode::kLabel) (void)qor::joinedValue(record.fields[i]);
    }
    cutOff = !record.complete;
  }
  source.close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 256 * 1024) return 0;
  qor::testing::TempFolder dir;
  const std::string path = dir.path() + "Dades.dat";
  qor::testing::writeFile(path, std::string(reinterpret_cast<const char*>(data), size));
  readAll(path, qor::ReadMode::kLetter);
  readAll(path, qor::ReadMode::kLabel);
  return 0;
}
