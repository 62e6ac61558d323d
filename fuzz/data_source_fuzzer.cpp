// The data source in letter and label mode on a fuzzed file: every record is read to the end of
// the data, no record has more fields than the header names, and nothing follows a cut-off one;
// and the label fields read one at a time are those of the label records, and those of the
// records read in blocks of whole records, each taken apart on its own.

#include <cstdint>
#include <string>
#include <vector>

#include "merge/data_source.h"
#include "merge/record_blocks.h"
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

// The label fields as labelReads gives them, read in blocks of about `bytes` bytes and at most
// three records, each with the next record appended, which is not taken apart with it.
std::vector<std::string> blockReads(const std::string& path, size_t bytes) {
  qor::DataSource source;
  source.open(path);
  const size_t names = static_cast<size_t>(source.countHeaderFields());
  qor::RecordBlockReader reader;
  reader.open(path);
  std::vector<std::string> reads;
  qor::LabelFieldParser parser;
  qor::ByteBlock block;
  int64_t records = 0;
  bool last = false;
  while (reader.next(bytes, 3, &block, &records, &last)) {
    int64_t ended = 0;
    parser.parse(
        block.view(), names,
        [&](const qor::LabelField& field) {
          if (field.index < names) {
            reads.push_back(std::to_string(field.index) + "=" + std::string(field.value));
          }
          if (field.endsRecord) {
            reads.push_back("end");
            ++ended;
          }
        },
        [](int64_t) {});
    qor::fuzz::require(ended == records && ended <= 3,
                       "a block holds the record ends it counts, at most those asked for");
    if (!last) reader.appendAhead(1, &block);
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
  qor::fuzz::require(blockReads(path, 1 + size % 97) == labelReads(path, true),
                     "label fields in blocks of whole records are those read one at a time");
  return 0;
}
