#include "merge/data_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/installation.h"

namespace qor {
namespace {

using testing::TempFolder;
using testing::writeFile;

// One record as text: its number, each field as name=[line|line] ("~" after a field cut off
// inside its lines), and "!" when the record is cut off.
std::string describe(const MergeRecord& record) {
  std::string out = std::to_string(record.number);
  for (const MergeField& field : record.fields) {
    out += " " + field.name + "=[";
    for (size_t i = 0; i < field.lines.size(); ++i) out += (i > 0 ? "|" : "") + field.lines[i];
    out += field.ended ? "]" : "]~";
  }
  if (!record.complete) out += " !";
  return out;
}

// Opens `bytes` as a data source and reads all of it in `mode`: the header names, then the
// records as describe() gives them.
struct ReadAll {
  int16_t count = 0;
  std::vector<std::string> names;
  std::vector<std::string> records;
};

ReadAll readAll(const std::string& bytes, ReadMode mode) {
  TempFolder folder;
  writeFile(folder.path() + "data.txt", bytes);
  DataSource source;
  EXPECT_TRUE(source.open(folder.path() + "data.txt"));
  ReadAll all;
  all.count = source.countHeaderFields();
  source.readHeader(mode);
  all.names = source.fieldNames();
  MergeRecord record;
  while (source.readRecord(mode, &record)) all.records.push_back(describe(record));
  EXPECT_FALSE(source.readRecord(mode, &record));
  source.close();
  if (mode == ReadMode::kLetter) {
    // A record's lines read in one place and taken apart in another make the same record, and
    // the fields they end are those that the record holds ended.
    DataSource lines;
    lines.open(folder.path() + "data.txt");
    lines.countHeaderFields();
    lines.readHeader(mode);
    std::vector<std::string> apart;
    LetterRecordLines read;
    MergeRecord taken;
    while (lines.readLetterRecordLines(&read, &taken.number)) {
      takeApartLetterRecord(read, lines.fieldNames(), &taken);
      apart.push_back(describe(taken));
      std::string ended, visited;
      for (const MergeField& field : taken.fields) {
        if (field.ended) ended += field.name + "=" + field.lines.back() + ";";
      }
      forEachEndedLetterField(read, [&](size_t index, std::string_view value) {
        if (index < all.names.size()) visited += all.names[index] + "=" + std::string(value) + ";";
      });
      EXPECT_EQ(visited, ended);
    }
    EXPECT_FALSE(lines.readLetterRecordLines(&read, &taken.number));
    EXPECT_EQ(apart, all.records);
  }
  return all;
}

using Names = std::vector<std::string>;

// One data line holds at most kDataLineBytes: a longer one is cut there and its record counted,
// in either mode, so that memory does not follow the longest line.
TEST(DataSourceTest, ALineLongerThanTheBoundIsCutAndItsRecordCounted) {
  testing::TempFolder folder;
  const std::string path = folder.path() + "dades.txt";
  const std::string longLine = std::string(kDataLineBytes + 5000, 'z');
  testing::writeFile(path, "+A\r\n*B\r\n+x\r\n*y\r\n+" + longLine + "\r\n-" + longLine +
                               "\r\n*w\r\n+p\r\n*q\r\n+" + longLine + "\r\n*r\r\n");
  for (ReadMode mode : {ReadMode::kLetter, ReadMode::kLabel}) {
    DataSource source;
    ASSERT_TRUE(source.open(path));
    source.countHeaderFields();
    source.readHeader(mode);
    MergeRecord record;
    std::vector<size_t> sizes;
    while (source.readRecord(mode, &record)) {
      for (const MergeField& f : record.fields) {
        for (const std::string& l : f.lines) sizes.push_back(l.size());
      }
    }
    const size_t cut = kDataLineBytes - 1;  // the marker is the line's first byte
    EXPECT_EQ(sizes, (std::vector<size_t>{1, 1, cut, cut, 1, 1, 1, cut, 1}));
    EXPECT_EQ(source.cutRecords(), 2);
    EXPECT_EQ(source.firstCutRecord(), 3);
  }
  // A record's lines read to be taken apart elsewhere are cut and counted the same.
  DataSource lines;
  ASSERT_TRUE(lines.open(path));
  lines.countHeaderFields();
  lines.readHeader(ReadMode::kLetter);
  LetterRecordLines read;
  int32_t number = 0;
  std::vector<size_t> sizes;
  while (lines.readLetterRecordLines(&read, &number)) {
    for (const auto& [at, size] : read.lines) sizes.push_back(size);
  }
  EXPECT_EQ(sizes, (std::vector<size_t>{2, 2, kDataLineBytes, kDataLineBytes, 2, 2, 2,
                                        kDataLineBytes, 2}));
  EXPECT_EQ(lines.cutRecords(), 2);
  EXPECT_EQ(lines.firstCutRecord(), 3);
  DataSource labels;
  labels.open(path);
  labels.countHeaderFields();
  labels.readHeader(ReadMode::kLabel);
  size_t longest = 0;
  labels.readLabelFields([&longest](const LabelField& f) { longest = std::max(longest, f.value.size()); });
  EXPECT_EQ(longest, kDataLineBytes - 1 + 3);  // a cut line, CR LF and "w"
  EXPECT_EQ(labels.cutRecords(), 2);
  EXPECT_EQ(labels.firstCutRecord(), 3);
}

TEST(DataSourceTest, LetterModeReadsFieldsLineByLine) {
  const std::string file =
      "+nom\r\n+Adre\x87"
      "a\r\n+ Tel \r\n*DES0\r\n"  // names kept byte for byte
      "+Anna\r\n-C/ Major\r\n-\r\n+08001\r\n+\r\n*a\r\n"
      "+abc\xff\n\r\n\r\n+x\r\n*\r\n"  // trailing 255 and LF dropped; an empty line is a field
      "*Sola\r\n"                      // fewer fields than the header
      "+Pere\r\n-cut off";
  ReadAll all = readAll(file, ReadMode::kLetter);
  EXPECT_EQ(all.count, 4);
  EXPECT_EQ(all.names, (Names{"nom",
                              "Adre\x87"
                              "a",
                              " Tel ", "DES0"}));
  EXPECT_EQ(all.records, (std::vector<std::string>{
                             "2 nom=[Anna] Adre\x87"
                             "a=[C/ Major||08001] "
                             " Tel =[] DES0=[a]",
                             "3 nom=[abc] Adre\x87"
                             "a=[] "
                             " Tel =[x] DES0=[]",
                             "4 nom=[Sola]",
                             "5 nom=[Pere] Adre\x87"
                             "a=[cut off]~ !",
                         }));
}

TEST(DataSourceTest, LabelModeKeepsOnlyMarkedLinesUnchanged) {
  const std::string file =
      "-ignored\r\n+des0\r\nno marker\r\n\r\n*Des1\r\n"
      "-a\r\n-b\r\n+c\r\n\r\n*abc\xff\n\r\n"  // an empty line is ignored, 255 and LF stay
      "x\r\n+\r\n*\r\n"
      "+Pere\r\n-cut off";  // continuation lines that no field end closes make no field
  ReadAll all = readAll(file, ReadMode::kLabel);
  EXPECT_EQ(all.count, 2);
  EXPECT_EQ(all.names, (Names{"des0", "Des1"}));
  EXPECT_EQ(all.records, (std::vector<std::string>{
                             "2 des0=[a|b|c] Des1=[abc\xff\n]",
                             "3 des0=[] Des1=[]",
                             "4 des0=[Pere] !",
                         }));
}

// A label-mode source read both ways, as "index=value" for each named field and "end" after a
// complete record: whole records joined by joinedValue, and one field at a time.
std::vector<std::string> labelReadsOf(const std::string& bytes, bool byField) {
  TempFolder folder;
  writeFile(folder.path() + "data.txt", bytes);
  DataSource source;
  source.open(folder.path() + "data.txt");
  source.countHeaderFields();
  source.readHeader(ReadMode::kLabel);
  std::vector<std::string> reads;
  if (byField) {
    auto take = [&](const LabelField& field) {
      if (field.index < source.fieldNames().size()) {
        reads.push_back(std::to_string(field.index) + "=" + std::string(field.value));
      }
      if (field.endsRecord) reads.push_back("end");
    };
    source.readLabelFields(take);
    source.readLabelFields([&](const LabelField&) { reads.push_back("read after the end"); });
  } else {
    MergeRecord record;
    while (source.readRecord(ReadMode::kLabel, &record)) {
      for (size_t k = 0; k < record.fields.size(); ++k) {
        reads.push_back(std::to_string(k) + "=" + joinedValue(record.fields[k]));
      }
      if (record.complete) reads.push_back("end");
    }
  }
  return reads;
}

TEST(DataSourceTest, LabelFieldsOneAtATimeAreTheFieldsOfTheRecords) {
  const std::string files[] = {
      "-ignored\r\n+des0\r\nno marker\r\n\r\n*Des1\r\n"
      "-a\r\n-b\r\n+c\r\n\r\n*abc\xff\n\r\n"
      "x\r\n+\r\n*\r\n"
      "+Pere\r\n-cut off",
      "*A\r\n+x\r\n-y\r\n+z\r\n*w\r\n+v\r\n-t\r\n*u\r\n-s\r\n-r\r\n*q\r\n",
      "+A\r\n+B\r\n*C\r\n-a\r\n-\r\n*c\r\n*one\r\n-p\r\n+q\r\n+r\r\n",
      "+A\r\n*B\r\n+x\r\n*y\x1a+z\r\n*w\r\n",
      "+A\r\n*B\r\n",
      "",
      // Unmarked lines inside a field of several lines, and the data ending inside one.
      "+A\r\n*B\r\n-a\r\nnoise\r\n\r\n-b\r\n+c\r\n-d\r\n*e\r\n-f\r\n-g\x1a+h\r\n*i\r\n",
  };
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    EXPECT_EQ(labelReadsOf(file, true), labelReadsOf(file, false));
  }
  EXPECT_EQ(labelReadsOf(files[1], true),
            (std::vector<std::string>{"0=x", "end", "0=v", "end", "0=s\r\nr\r\nq", "end"}));
}

TEST(DataSourceTest, JoinedValueUsesCrLf) {
  EXPECT_EQ(joinedValue(MergeField{"DES1", {"a", "b", "c"}}), "a\r\nb\r\nc");
  EXPECT_EQ(joinedValue(MergeField{"DES1", {"", ""}}), "\r\n");
  EXPECT_EQ(joinedValue(MergeField{"DES1", {}}), "");
}

TEST(DataSourceTest, HeaderAndFileShapes) {
  struct Case {
    const char* what;
    std::string file;
    ReadMode mode;
    int16_t count;
    Names names;
    std::vector<std::string> records;
  };
  const Case cases[] = {
      {"only the header", "+A\r\n*B\r\n", ReadMode::kLetter, 2, {"A", "B"}, {}},
      {"empty file", "", ReadMode::kLabel, 0, {}, {}},
      {"header without a record end", "+A\r\n+B\r\n", ReadMode::kLetter, 2, {"A", "B"}, {}},
      {"the count stops at the first record end",
       "+A\r\n*B\r\n+x\r\n*y\r\n",
       ReadMode::kLabel,
       2,
       {"A", "B"},
       {"2 A=[x] B=[y]"}},
      {"byte 26 ends the data",
       "+A\r\n*B\r\n+x\r\n*y\x1a+z\r\n*w\r\n",
       ReadMode::kLabel,
       2,
       {"A", "B"},
       {"2 A=[x] B=[y]"}},
      // A "-" header line takes a name in letter mode; what no longer fits the table is ignored.
      {"letter header with a continuation line",
       "+A\r\n-B\r\n*C\r\n+x\r\n+y\r\n*z\r\n",
       ReadMode::kLetter,
       2,
       {"A", "B"},
       {"2 A=[x] B=[y]"}},
      {"fields beyond the header, letter mode",
       "*A\r\n+x\r\n-y\r\n+z\r\n*w\r\n+v\r\n*u\r\n",
       ReadMode::kLetter,
       1,
       {"A"},
       {"2 A=[x]", "3 A=[v]"}},
      {"fields beyond the header, label mode",
       "*A\r\n+x\r\n-y\r\n+z\r\n*w\r\n+v\r\n*u\r\n",
       ReadMode::kLabel,
       1,
       {"A"},
       {"2 A=[x]", "3 A=[v]"}},
      {"a trailing empty line, letter mode",
       "*A\r\n*x\r\n\r\n",
       ReadMode::kLetter,
       1,
       {"A"},
       {"2 A=[x]", "3 A=[] !"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReadAll all = readAll(c.file, c.mode);
    EXPECT_EQ(all.count, c.count);
    EXPECT_EQ(all.names, c.names);
    EXPECT_EQ(all.records, c.records);
  }
}

TEST(DataSourceTest, MissingFileReadsAsEmpty) {
  TempFolder folder;
  DataSource source;
  EXPECT_FALSE(source.open(folder.path() + "absent.txt"));
  EXPECT_EQ(source.countHeaderFields(), 0);
  source.readHeader(ReadMode::kLabel);
  EXPECT_TRUE(source.fieldNames().empty());
  MergeRecord record;
  EXPECT_FALSE(source.readRecord(ReadMode::kLabel, &record));
  EXPECT_FALSE(source.readRecord(ReadMode::kLetter, &record));
}

// Records of changing shapes read into one MergeRecord must come out exactly, with nothing left
// over from the record before, however many there are.
TEST(DataSourceTest, StreamsManyRecordsIntoOneRecord) {
  const int kRecords = 200000;
  std::string file = "+N\r\n+L\r\n*M\r\n";
  file.reserve(static_cast<size_t>(kRecords) * 40);
  for (int i = 0; i < kRecords; ++i) {
    std::string n = std::to_string(i);
    if (i % 3 == 0) {
      file += "+" + n + "\r\n-a" + n + "\r\n-b\r\n+c\r\n*m\r\n";
    } else if (i % 3 == 1) {
      file += "*" + n + "\r\n";
    } else {
      file += "+" + n + "\r\n*l\r\n";
    }
  }
  TempFolder folder;
  writeFile(folder.path() + "big.txt", file);
  for (ReadMode mode : {ReadMode::kLetter, ReadMode::kLabel}) {
    DataSource source;
    ASSERT_TRUE(source.open(folder.path() + "big.txt"));
    ASSERT_EQ(source.countHeaderFields(), 3);
    source.readHeader(mode);
    MergeRecord record;
    int i = 0;
    while (source.readRecord(mode, &record)) {
      std::string n = std::to_string(i);
      std::string want = std::to_string(i + 2) + " N=[" + n + "]";
      if (i % 3 == 0) want += " L=[a" + n + "|b|c] M=[m]";
      if (i % 3 == 2) want += " L=[l]";
      ASSERT_EQ(describe(record), want);
      ++i;
    }
    EXPECT_EQ(i, kRecords);
  }
}

}  // namespace
}  // namespace qor
