#include "merge/record_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "merge/data_source.h"
#include "testing/installation.h"

namespace qor {
namespace {

using testing::TempFolder;
using testing::writeFile;

// How many fields the header of the data source at `path` names.
size_t headerFields(const std::string& path) {
  DataSource source;
  source.open(path);
  return static_cast<size_t>(source.countHeaderFields());
}

// A label-mode read as "index=value" for each named field and "end" after a record's last,
// then the cut records' count and the first of them.
std::vector<std::string> readByRecord(const std::string& path) {
  DataSource source;
  source.open(path);
  source.countHeaderFields();
  source.readHeader(ReadMode::kLabel);
  const size_t names = source.fieldNames().size();
  std::vector<std::string> reads;
  source.readLabelFields([&](const LabelField& field) {
    if (field.index < names)
      reads.push_back(std::to_string(field.index) + "=" + std::string(field.value));
    if (field.endsRecord) reads.push_back("end");
  });
  reads.push_back("cut " + std::to_string(source.cutRecords()) + " first " +
                  std::to_string(source.firstCutRecord()));
  return reads;
}

// The same read in blocks of about `bytes` and at most `maxRecords` records, each taken apart
// on its own. With `ahead`, each block but the last has the next `ahead` records appended, which
// must be whole records that the next blocks start with.
std::vector<std::string> readInBlocks(const std::string& path, size_t names, size_t bytes,
                                      int64_t maxRecords, int64_t ahead) {
  RecordBlockReader reader;
  reader.open(path, names);
  std::vector<std::string> reads;
  LabelFieldParser parser;
  ByteBlock block;
  int64_t before = 0;
  int64_t cuts = 0;
  int64_t firstCut = 0;
  bool last = false;
  std::string coming;  // the bytes appended ahead that no block has begun with yet
  int64_t records = 0;
  while (reader.next(bytes, maxRecords, &block, &records, &last)) {
    const size_t own = block.size;
    const size_t begun = std::min(own, coming.size());
    EXPECT_TRUE(block.view().substr(0, begun) == std::string_view(coming).substr(0, begun))
        << "at record " << before;
    coming.erase(0, begun);
    int64_t ended = 0;
    bool endsRecord = false;
    int64_t lastCut = -1;
    parser.parse(
        block.view(), names,
        [&](const LabelField& field) {
          if (field.index < names) {
            reads.push_back(std::to_string(field.index) + "=" + std::string(field.value));
          }
          endsRecord = field.endsRecord;
          if (field.endsRecord) {
            reads.push_back("end");
            ++ended;
          }
        },
        [&](int64_t record) {
          if (record == lastCut) return;
          lastCut = record;
          if (cuts++ == 0) firstCut = 2 + before + record;
        });
    EXPECT_TRUE(last || endsRecord) << "a block but the last ends with a record end";
    EXPECT_EQ(ended, records);
    EXPECT_LE(ended, maxRecords);
    before += ended;
    if (last || ahead == 0) continue;
    const int64_t given = reader.appendAhead(ahead, &block);
    const std::string_view appended = block.view().substr(own);
    int64_t appendedRecords = 0;
    parser.parse(
        appended, names, [&](const LabelField& field) { appendedRecords += field.endsRecord; },
        [](int64_t) {});
    EXPECT_EQ(appendedRecords, given);
    EXPECT_LE(given, ahead);
    const size_t both = std::min(appended.size(), coming.size());
    EXPECT_TRUE(appended.substr(0, both) == std::string_view(coming).substr(0, both));
    if (appended.size() > coming.size()) coming.assign(appended);
  }
  EXPECT_TRUE(last);
  EXPECT_TRUE(coming.empty());
  reads.push_back("cut " + std::to_string(cuts) + " first " + std::to_string(firstCut));
  return reads;
}

// Blocks cut anywhere between records give the fields, record ends and cut records of reading
// the file one record after the other, whatever the line ends, the end of the data and the
// lines a record holds.
TEST(RecordBlocksTest, BlocksGiveTheFieldsOfReadingRecordByRecord) {
  const std::string header = "+DES0\r\n+DES1\r\n*DES2\r\n";
  const std::string longLine(kDataLineBytes + 10, 'q');
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"CR LF", header + "+a\r\n+b\r\n*c\r\n+d\r\n+e\r\n*f\r\n*\r\n"},
      {"CR alone", "+DES0\r*DES1\r+a\r*b\r+c\r*d\r"},
      {"LF alone is a byte of the line", header + "+a\n*x\r\n*b\n\r\n+c\r\n*d\r\n"},
      {"CR LF LF: the line after starts with LF", header + "+a\r\n\n*b\r\n*c\r\n+d\r\n*e\r\n"},
      {"record-end line at a line start only", header + "+a*\r\n+ *b\r\n*c\r\n+d\r\n*e\r\n"},
      {"last record without its line end", header + "+a\r\n*b\r\n+c\r\n*d"},
      {"last record cut off", header + "+a\r\n*b\r\n+c\r\n+d\r\n-e"},
      {"last line CR only at the end", header + "+a\r\n*b\r"},
      {"byte 26 ends the data", header + "+a\r\n*b\r\n+c\x1a\r\n*d\r\n+e\r\n*f\r\n"},
      {"byte 26 at a line start", header + "+a\r\n*b\r\n\x1a*c\r\n"},
      {"fields of several lines",
       header + "-a\r\n-b\r\n+c\r\n-d\r\nno marker\r\n*e\r\n+f\r\n*g\r\n"},
      {"field of several lines ending the record", header + "+a\r\n-b\r\n*c\r\n*d\r\n"},
      {"fields beyond the header's names",
       header + "+a\r\n+b\r\n+c\r\n+d\r\n-e\r\n*f\r\n+g\r\n*h\r\n"},
      {"lines without a marker", header + "x\r\n\r\n+a\r\n y\r\n*b\r\n\r\n\r\n+c\r\n*d\r\n"},
      {"long lines cut and counted", header + "+a\r\n*b\r\n+" + longLine + "\r\n*c\r\n" + longLine +
                                         "\r\n+d\r\n*e\r\n-" + longLine +
                                         "\r\n+f\r\n*g\r\n+h\r\n*i\r\n"},
      {"long record-end line", header + "+a\r\n*" + longLine + "\r\n+b\r\n*c\r\n"},
      {"empty file", ""},
      {"header only", header},
      {"header without its end", "+DES0\r\n+DES1\r\n"},
      {"header ended by the file", "+DES0\r\n*DES1"},
  };
  TempFolder folder;
  const std::string path = folder.path() + "data.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(path, c.bytes);
    const size_t names = headerFields(path);
    const std::vector<std::string> expected = readByRecord(path);
    for (size_t bytes : {size_t{1}, size_t{2}, size_t{5}, size_t{9}, size_t{64}, size_t{1 << 20}}) {
      for (int64_t maxRecords : {int64_t{1}, int64_t{2}, int64_t{1000}}) {
        for (int64_t ahead : {int64_t{0}, int64_t{1}, int64_t{3}}) {
          SCOPED_TRACE(std::to_string(bytes) + " bytes, at most " + std::to_string(maxRecords) +
                       " records, " + std::to_string(ahead) + " ahead");
          EXPECT_EQ(readInBlocks(path, names, bytes, maxRecords, ahead), expected);
        }
      }
    }
  }
}

// A record far longer than a block is read whole but held in little memory: of its lines, only
// what its labels take apart is kept, however long its lines or many its lines that nothing takes.
TEST(RecordBlocksTest, ALongRecordIsHeldInLittleMemory) {
  const std::string hugeLine(3 * 1024 * 1024, 'h');
  std::string beyondNames;
  for (int i = 0; i < 20000; ++i) beyondNames += "+beyond " + std::to_string(i) + "\r\n";
  std::string unmarked;
  for (int i = 0; i < 20000; ++i) unmarked += "no marker " + std::to_string(i) + "\r\n";
  const std::string header = "+DES0\r\n+DES1\r\n*DES2\r\n";
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"a huge line of a named field",
       header + "+a\r\n*b\r\n+" + hugeLine + "\r\n+c\r\n*d\r\n+e\r\n*f\r\n"},
      {"a huge line without a marker, then a huge record-end line",
       header + "+a\r\n" + hugeLine + "\r\n+b\r\n*" + hugeLine + "\r\n+c\r\n*d\r\n"},
      {"many fields beyond the names, lines without a marker and huge lines",
       header + "+a\r\n-b\r\n" + unmarked + "+c\r\n+d\r\n" + beyondNames + hugeLine + "\r\n-" +
           hugeLine + "\r\n" + beyondNames + "*e\r\n+f\r\n*g\r\n"},
      {"a huge header", "+DES0\r\n" + unmarked + hugeLine + "\r\n*DES1\r\n+a\r\n*b\r\n"},
      {"a huge last line cut off by the end of the file", header + "+a\r\n*b\r\n+" + hugeLine},
  };
  TempFolder folder;
  const std::string path = folder.path() + "data.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(path, c.bytes);
    const size_t names = headerFields(path);
    EXPECT_EQ(readInBlocks(path, names, 4096, 1000, 1), readByRecord(path));
    RecordBlockReader reader;
    reader.open(path, names);
    ByteBlock block;
    int64_t records = 0;
    bool last = false;
    size_t largest = 0;
    while (reader.next(4096, 1000, &block, &records, &last))
      largest = std::max(largest, block.size);
    EXPECT_LT(largest, 8 * kDataLineBytes);
  }
}

// A file that cannot be opened gives one empty last block, as one without records does.
TEST(RecordBlocksTest, MissingFileGivesOneEmptyLastBlock) {
  TempFolder folder;
  RecordBlockReader reader;
  EXPECT_FALSE(reader.open(folder.path() + "missing.txt", 2));
  ByteBlock block;
  int64_t records = -1;
  bool last = false;
  ASSERT_TRUE(reader.next(64, 10, &block, &records, &last));
  EXPECT_EQ(block.size, 0u);
  EXPECT_EQ(records, 0);
  EXPECT_TRUE(last);
  EXPECT_FALSE(reader.next(64, 10, &block, &records, &last));
}

}  // namespace
}  // namespace qor
