#include "merge/merge_tmp_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "testing/installation.h"

namespace qor {
namespace {

using Lines = std::vector<std::string_view>;

TEST(MergeTmpReaderTest, FindsTheFirstEntryOfANameIgnoringCase) {
  MergeTmpReader record = MergeTmpReader::fromBytes(
      "ignored before the first name\r\n"
      "\x7f"
      "Ciutat\r\nGirona\xff\r\n"
      "skipped between entries\r\n"
      "\x7f"
      "CIUTAT\r\nLleida\xff\r\n"
      "\x7f"
      "CODI \r\n42\xff\r\n"
      "\x7f"
      "ADR\r\nCarrer 1\r\n17001\xff rest of the line\r\n");
  const MergeTmpReader::Value* ciutat = record.find("ciutat");
  ASSERT_NE(ciutat, nullptr);
  EXPECT_EQ(ciutat->lines, Lines({"Girona"}));
  EXPECT_TRUE(ciutat->terminated);
  // A name line with a trailing blank matches no reference name.
  EXPECT_EQ(record.find("CODI"), nullptr);
  EXPECT_NE(record.find("CODI "), nullptr);
  const MergeTmpReader::Value* adr = record.find("Adr");
  ASSERT_NE(adr, nullptr);
  EXPECT_EQ(adr->lines, Lines({"Carrer 1", "17001"}));
  EXPECT_EQ(record.find("NUM"), nullptr);
}

TEST(MergeTmpReaderTest, LongNamesAreComparedToTheirLastByte) {
  // Names that agree in their first eight bytes, or differ in case only, or by a byte that
  // ASCII case folding leaves alone.
  MergeTmpReader record = MergeTmpReader::fromBytes(
      "\x7f"
      "OBSERVACIONS\r\nfirst\xff\r\n"
      "\x7f"
      "OBSERVACIONES\r\nsecond\xff\r\n"
      "\x7f"
      "ObservacioNZ\r\nthird\xff\r\n"
      "\x7f"
      "NOM\x87\r\nfourth\xff\r\n"
      "\x7f"
      "ABCDEFGH\r\nfifth\xff\r\n");
  const struct {
    const char* name;
    const char* value;  // null: no entry
  } kCases[] = {
      {"observacions", "first"}, {"OBSERVACIONES", "second"}, {"OBSERVACIONZ", "third"},
      {"OBSERVACIONX", nullptr}, {"OBSERVACION", nullptr},    {"NOM\x87", "fourth"},
      {"NOM\x80", nullptr},      {"abcdefgh", "fifth"},       {"ABCDEFG", nullptr},
      {"ABCDEFGHI", nullptr},
  };
  for (const auto& c : kCases) {
    const MergeTmpReader::Value* value = record.find(c.name);
    if (c.value == nullptr) {
      EXPECT_EQ(value, nullptr) << c.name;
    } else {
      ASSERT_NE(value, nullptr) << c.name;
      EXPECT_EQ(value->lines, Lines({c.value})) << c.name;
    }
  }
}

TEST(MergeTmpReaderTest, ManyNamesEachFindTheirFirstEntry) {
  // Hundreds of names, each given twice, under every case; and names made of the bytes next
  // to the letters, which case folding must leave as they are.
  std::string bytes;
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < 600; ++i) {
      bytes +=
          "\x7f"
          "Camp" +
          std::to_string(i) + "\r\n" + std::to_string(i + pass * 1000) + "\xff\r\n";
    }
  }
  bytes +=
      "\x7f@[`{\r\nedges\xff\r\n\x7f"
      "AZaz\r\nletters\xff\r\n";
  const MergeTmpReader record = MergeTmpReader::fromBytes(bytes);
  for (int i = 0; i < 600; ++i) {
    for (std::string name : {"CAMP", "camp", "cAmP"}) {
      name += std::to_string(i);
      const MergeTmpReader::Value* value = record.find(name);
      ASSERT_NE(value, nullptr) << name;
      EXPECT_EQ(value->lines, Lines({std::to_string(i)})) << name;
    }
  }
  EXPECT_EQ(record.find("CAMP600"), nullptr);
  EXPECT_EQ(record.find("CAMP"), nullptr);
  ASSERT_NE(record.find("@[`{"), nullptr);
  for (const char* other : {"`[@{", "@{`[", "@[`[", "\x60\x7b\x40\x5b"}) {
    EXPECT_EQ(record.find(other), nullptr) << other;
  }
  ASSERT_NE(record.find("azAZ"), nullptr);
  EXPECT_EQ(record.find("azAZ")->lines, Lines({"letters"}));
}

TEST(MergeTmpReaderTest, ACopiedOrMovedFileFindsValuesInItsOwnBytes) {
  // Values are views of the file's bytes; a file short enough to be held inside its string
  // object moves its bytes with it.
  std::optional<MergeTmpReader> source = MergeTmpReader::fromBytes(
      "\x7f"
      "A\r\nx\xff\r\n");
  ASSERT_NE(source->find("A"), nullptr);
  MergeTmpReader copied = *source;
  MergeTmpReader moved = std::move(*source);
  source.reset();
  ASSERT_NE(copied.find("A"), nullptr);
  EXPECT_EQ(copied.find("A")->lines, Lines({"x"}));
  ASSERT_NE(moved.find("a"), nullptr);
  EXPECT_EQ(moved.find("a")->lines, Lines({"x"}));
  MergeTmpReader assigned;
  assigned = moved;
  moved.assign(
      "\x7f"
      "A\r\ny\xff\r\n");
  EXPECT_EQ(assigned.find("A")->lines, Lines({"x"}));
  EXPECT_EQ(moved.find("A")->lines, Lines({"y"}));
}

TEST(MergeTmpReaderTest, EveryLineStartingWith127IsANameLine) {
  // A field value that begins with 127 is a value line of its entry and, to the search, a name
  // line of its own; an empty name is the byte 127 alone.
  MergeTmpReader record = MergeTmpReader::fromBytes(
      "\x7f"
      "A\r\nfirst\r\n\x7f"
      "B\r\nlast\xff\r\n"
      "\x7f\r\nnameless\xff\r\n"
      "\x7f"
      "C\r\ncut off\r\nby the end");
  const MergeTmpReader::Value* a = record.find("A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->lines, Lines({"first",
                             "\x7f"
                             "B",
                             "last"}));
  const MergeTmpReader::Value* b = record.find("b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->lines, Lines({"last"}));
  const MergeTmpReader::Value* nameless = record.find("");
  ASSERT_NE(nameless, nullptr);
  EXPECT_EQ(nameless->lines, Lines({"nameless"}));
  const MergeTmpReader::Value* c = record.find("C");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->lines, Lines({"cut off", "by the end"}));
  EXPECT_FALSE(c->terminated);
}

TEST(MergeTmpReaderTest, ReadsLinesAsTheLineReaderDoes) {
  // CR alone ends a line, a lone LF is an ordinary byte, byte 26 ends the data.
  const std::string bytes =
      "\x7f"
      "X\ra\nb\xff\r\x7f"
      "Y\r\n\xff\r\n\x7f"
      "Z\r\nz\xff\r\n\x1a\x7f"
      "W\r\nw\xff\r\n";
  MergeTmpReader record = MergeTmpReader::fromBytes(bytes);
  ASSERT_NE(record.find("X"), nullptr);
  EXPECT_EQ(record.find("X")->lines, Lines({"a\nb"}));
  ASSERT_NE(record.find("Y"), nullptr);
  EXPECT_EQ(record.find("Y")->lines, Lines({""}));
  EXPECT_NE(record.find("Z"), nullptr);
  EXPECT_EQ(record.find("W"), nullptr);

  testing::TempFolder folder;
  testing::writeFile(folder.path() + "merge.tmp", bytes);
  std::optional<MergeTmpReader> loaded = MergeTmpReader::load(folder.systemPath() + "MERGE.TMP");
  ASSERT_TRUE(loaded.has_value());
  for (const char* name : {"X", "Y", "Z", "W"}) {
    const MergeTmpReader::Value* fromFile = loaded->find(name);
    const MergeTmpReader::Value* fromBytes = record.find(name);
    ASSERT_EQ(fromFile == nullptr, fromBytes == nullptr) << name;
    if (fromFile != nullptr) {
      EXPECT_EQ(fromFile->lines, fromBytes->lines) << name;
    }
  }
  EXPECT_FALSE(MergeTmpReader::load(folder.systemPath() + "absent.tmp").has_value());
}

TEST(MergeTmpReaderTest, AFileReadInPlaceKeepsNothingOfTheOneBefore) {
  MergeTmpReader record;
  EXPECT_EQ(record.find("A"), nullptr);
  record.assign(
      "\x7f"
      "A\r\na long first line of the value\r\nsecond\r\nthird\xff\r\n\x7f"
      "B\r\nb\xff\r\n");
  ASSERT_NE(record.find("A"), nullptr);
  ASSERT_NE(record.find("B"), nullptr);
  // Fewer and shorter lines, a value cut off by the end, a name that moved, one that is gone.
  record.assign(
      "\x7f"
      "B\r\nnew b\xff\r\n\x7f"
      "A\r\nx\r\ncut");
  const MergeTmpReader::Value* a = record.find("a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->lines, Lines({"x", "cut"}));
  EXPECT_FALSE(a->terminated);
  ASSERT_NE(record.find("B"), nullptr);
  EXPECT_EQ(record.find("B")->lines, Lines({"new b"}));
  EXPECT_TRUE(record.find("B")->terminated);
  record.assign(
      "\x7f"
      "C\r\nc\xff\r\n");
  EXPECT_EQ(record.find("A"), nullptr);
  EXPECT_EQ(record.find("C")->lines, Lines({"c"}));
}

// Files read one after the other into one MergeTmpReader, each against a MergeTmpReader made for it
// alone: the names often repeat those of the file before, and differ in case, in a byte after
// the eighth, in number, in order, or by a duplicate that comes or goes.
TEST(MergeTmpReaderTest, AFileReadInPlaceFindsWhatAFileOfItsOwnFinds) {
  auto entry = [](const std::string& name, const std::string& value) {
    return "\x7f" + name + "\r\n" + value + "\xff\r\n";
  };
  const std::vector<std::string> files = {
      entry("POBLACIO", "Girona") + entry("OBSERVACIONS", "cap") + entry("NOM", "Anna"),
      entry("POBLACIO", "Lleida") + entry("OBSERVACIONS", "una") + entry("NOM", "Pere"),
      entry("poblacio", "Reus") + entry("ObservacionS", "dues") + entry("nom", "Joan"),
      entry("POBLACIO", "Vic") + entry("OBSERVACIONES", "tres") + entry("NOM", "Rosa"),
      entry("POBLACIO", "Olot") + entry("OBSERVACIONX", "quatre") + entry("NOM", "Pau"),
      entry("POBLACIO", "Olot") + entry("OBSERVACIONX", "cinc"),
      entry("POBLACIO", "Olot") + entry("POBLACIO", "Salt") + entry("OBSERVACIONX", "sis"),
      entry("OBSERVACIONX", "set") + entry("POBLACIO", "Blanes") + entry("POBLACIO", "Salt"),
      entry("OBSERVACIONX", "vuit") + entry("POBLACIO", "Blanes") + entry("POBLACIO", "Salt"),
      entry("OBSERVACIONX", "nou") + entry("POBLACIO", "Tona") + entry("POBLACI\xe0", "x"),
      "",
      entry("NOM", "deu"),
      entry("OBSERVACIONS", "a") + entry("OBSERVACIONS", "b"),
      entry("OBSERVACIONS", "c") + entry("OBSERVACIONX", "d"),
      // Lone LFs, an LF after a CR, a byte 26 that ends the data, an unended last line.
      "\x7fNOM\r\n\nAnna\nMaria\xff\r\n\x7fPOBLACIO\r\nSalt\xff\r\n\x1a\x7fOBSERVACIONX\r\nx\xff",
      "\x7fNOM\r\r\nPere\xff\r\x7fPOBLACIO\r\nBlanes",
  };
  const std::vector<std::string> names = {"POBLACIO",     "poblacio",      "OBSERVACIONS",
                                          "OBSERVACIONX", "OBSERVACIONES", "NOM",
                                          "POBLACI\xe0",  "ABSENT"};
  // The lines may also be split beforehand, as a run does on the thread that reads the records.
  MergeTmpReader inPlace;
  MergeTmpReader split;
  LineSpans lines;
  for (size_t i = 0; i < files.size(); ++i) {
    inPlace.assign(files[i]);
    splitLines(files[i], &lines);
    split.assign(files[i], lines);
    const MergeTmpReader alone = MergeTmpReader::fromBytes(files[i]);
    for (const std::string& name : names) {
      const MergeTmpReader::Value* want = alone.find(name);
      for (const MergeTmpReader* file : {&inPlace, &split}) {
        const MergeTmpReader::Value* got = file->find(name);
        ASSERT_EQ(got == nullptr, want == nullptr) << "file " << i << ", " << name;
        if (want != nullptr) {
          EXPECT_EQ(got->lines, want->lines) << "file " << i << ", " << name;
          EXPECT_EQ(got->terminated, want->terminated) << "file " << i << ", " << name;
        }
      }
    }
  }
}

}  // namespace
}  // namespace qor
