// The data source in letter and label mode on a fuzzed file: every record is read to the end of
// the data, no record has more fields than the header names, and nothing follows a cut-off one;
// and the label fields read one at a time are those of the label records.

#include <cstdint>
#include <string>
#include <vector>

#include "merge/data_source.h"
#include "testing/fuzz_input.h"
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

// A label-mode read as "index=value" for each named field and "end" after a record's last,
// either whole records at a time or one field at a time.
std::vector<std::string> labelReads(const std::string& path, bool byField) {
  qor::DataSource source;
  source.open(path);
  source.countHeaderFields();
  source.readHeader(qor::ReadMode::kLabel);
  std::vector<std::string> reads;
  if (byField) {
    source.readLabelFields([&](const qor::LabelField& field) {
      if (field.index < source.fieldNames().size()) {
        reads.push_back(std::to_string(field.index) + "=" + std::string(field.value));
      }
      if (field.endsRecord) reads.push_back("end");
    });
  } else {
    qor::MergeRecord record;
    while (source.readRecord(qor::ReadMode::kLabel, &record)) {
      for (size_t k = 0; k < record.fields.size(); ++k) {
        reads.push_back(std::to_string(k) + "=" + qor::joinedValue(record.fields[k]));
      }
      if (record.complete) reads.push_back("end");
    }
  }
  return reads;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 256 * 1024) return 0;
  qor::testing::TempFolder dir;
  const std::string path = dir.path() + "Dades.dat";
  qor::testing::writeFile(path, std::string(reinterpret_cast<const char*>(data), size));
  readAll(path, qor::ReadMode::kLetter);
  readAll(path, qor::ReadMode::kLabel);
  qor::fuzz::require(labelReads(path, true) == labelReads(path, false),
                     "label fields one at a time are the fields of the label records");
  return 0;
}
