#include "merge/template_interpreter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "testing/installation.h"

namespace qor {
namespace {

using Lines = std::vector<std::string>;

TEST(TemplateFilePathTest, NamesWithoutAFolderAreLookedForInTextos) {
  EXPECT_EQ(templateFilePath("R:\\QOR\\", "MODEL  "), "R:\\QOR\\TEXTOS\\MODEL.txt");
  EXPECT_EQ(templateFilePath("R:\\QOR\\", "C:\\X\\MODEL"), "C:\\X\\MODEL.txt");
  EXPECT_EQ(templateFilePath("R:\\QOR\\", "X\\MODEL "), "X\\MODEL.txt");
  EXPECT_EQ(templateFilePath("R:\\QOR\\", "C:MODEL"), "C:MODEL.txt");
  EXPECT_EQ(templateFilePath("R:\\QOR\\", ""), "R:\\QOR\\TEXTOS\\.txt");
}

struct Substitution {
  std::string line;
  std::string expected;
  Lines emitted;
};

void expectSubstitutions(const MergeTmpReader& record, const std::vector<Substitution>& cases) {
  for (const Substitution& c : cases) {
    std::string line = c.line;
    Lines emitted;
    substituteFields(line, record, [&emitted](std::string part) { emitted.push_back(part); });
    EXPECT_EQ(line, c.expected) << c.line;
    EXPECT_EQ(emitted, c.emitted) << c.line;
  }
}

TEST(ClassifyTemplateLineTest, KindsAndArgumentsAsTheInterpreterReadsThem) {
  using K = TemplateLineInfo;
  struct Case {
    std::string line;
    TemplateLineInfo::Kind kind;
    std::string text;
    int number;
  } cases[] = {
      {"\x7fP66", K::kPageLength, "", 66},
      {"\x7fS 2.5", K::kTopLines, "", 2},
      {"\x7fLHeader text", K::kHeader, "Header text", 0},
      {"\x7fICATx", K::kLanguage, "CAT", 0},
      {"\x7f"
       "A",
       K::kIgnored, "", 0},
      {"\x7fp66", K::kDefinition, "", 0},
      {"@+PEU, more", K::kInclude, "PEU", 0},
      {"#+", K::kInclude, "", 0},
      {"  @.12", K::kVerticalPosition, "", 0},
      {" @+PEU", K::kText, " @+PEU", 0},
      {"Dear @NOM", K::kText, "Dear @NOM", 0},
  };
  for (const Case& c : cases) {
    const TemplateLineInfo info = classifyTemplateLine(c.line);
    EXPECT_EQ(info.kind, c.kind) << c.line;
    EXPECT_EQ(info.text, c.text) << c.line;
    EXPECT_EQ(info.number, c.number) << c.line;
  }
  const TemplateLineInfo definition = classifyTemplateLine(
      "\x7f"
      "1095 -4C");
  EXPECT_EQ(definition.format, (FormatEntry{10, 95, -4, 'C'}));
  EXPECT_EQ(classifyTemplateLine("  #.70").position, 70);
  EXPECT_EQ(classifyTemplateLine("#+X").marker, '#');
  ASSERT_EQ(classifyTemplateLine("Dear @NOM").references.size(), 1u);
  EXPECT_EQ(classifyTemplateLine("Dear @NOM").references[0].nameLength, 3u);
}

TEST(SubstituteFieldsTest, ReplacesReferencesByTheirValues) {
  MergeTmpReader record = MergeTmpReader::fromBytes(
      "\x7f"
      "CIUTAT\r\nGirona\xff\r\n"
      "\x7f"
      "CODI\r\n  0042\xff\r\n"
      "\x7f"
      "MAIL\r\njoan@CIUTAT.cat\xff\r\n"
      "\x7f"
      "WEB\r\nweb@casa.cat\xff\r\n"
      "\x7f"
      "SELF\r\n@CIUTAT\xff\r\n"
      "\x7f"
      "ADR\r\n Carrer Major 1 \r\n 17001 \r\n Girona \xff\r\n"
      "\x7f"
      "ADR2\r\nl1\r\n@CIUTAT\xff\r\n"
      "\x7f"
      "EMPTY\r\n\xff\r\n"
      "\x7f"
      "TAIL\r\nx@\xff\r\n"
      "\x7f\r\n  buit \xff\r\n");
  expectSubstitutions(
      record, {
                  {"A @ciutat, ref. #CODI.", "A Girona, ref.   0042.", {}},
                  {"@NUM stays", "@NUM stays", {}},
                  // Markers inside a value are references in their turn, but not one at its start.
                  {"mail @MAIL", "mail joanGirona.cat", {}},
                  {"#WEB", "web@casa.cat", {}},
                  {"@SELF", "@CIUTAT", {}},
                  // The byte after the one a value starts at is looked at next: after an empty
                  // value that is the line's own next byte, and a value can end in a marker.
                  {"@EMPTY@CIUTAT, #EMPTY#CIUTAT", "@CIUTAT, #CIUTAT", {}},
                  {"@TAIL b", "xbuit b", {}},
                  // Several lines: "@" trims only the first; the line goes on with the last.
                  {"Adr: @ADR (fi)", " Girona  (fi)", {"Adr: Carrer Major 1", " 17001 "}},
                  {"Adr: #ADR", " Girona ", {"Adr:  Carrer Major 1 ", " 17001 "}},
                  {"@ADR2 x", "Girona x", {"l1"}},
                  // A marker before a byte that is no name byte has an empty name.
                  {"a @ b", "a buit b", {}},
                  {"a # b", "a   buit  b", {}},
                  {"x@", "xbuit", {}},
              });
}

TEST(SubstituteFieldsTest, NamelessAndCutOffValues) {
  MergeTmpReader record = MergeTmpReader::fromBytes(
      "\x7f\r\n first \r\n second \xff\r\n"
      "\x7f"
      "CUT\r\n one \r\n two");
  expectSubstitutions(record, {
                                  // Only a nameless "@" trims the lines after the first.
                                  {"a @ b", "second b", {"a first"}},
                                  {"a # b", " second  b", {"a  first "}},
                                  // Cut off by the end of the file: the line goes on from the
                                  // name's last byte.
                                  {"x #CUT y", "T y", {"x  one ", " two"}},
                                  {"x @cut y", "t y", {"x one", " two"}},
                              });
  expectSubstitutions(MergeTmpReader::fromBytes("\x7f"
                                            "A\r\na\xff\r\n"),
                      {{"a @ b", "a @ b", {}}});
}

TEST(SubstituteFieldsTest, ATemplateLineReadOnceGivesTheSameLines) {
  // Every line of up to three pieces: plain values, blank and empty ones, values holding
  // markers, values of several lines, a nameless entry, unknown names, bare markers and text.
  const MergeTmpReader record = MergeTmpReader::fromBytes(
      "\x7f"
      "C\r\n Girona \xff\r\n\x7f"
      "E\r\n\xff\r\n\x7f"
      "B\r\n   \xff\r\n\x7f"
      "M\r\njoan@C.cat\xff\r\n\x7f"
      "W\r\n anna@exemple.cat #1 \xff\r\n\x7f"
      "H\r\n#C\xff\r\n\x7f"
      "T\r\nx@\xff\r\n\x7f"
      "A\r\nl1\r\n @C \xff\r\n\x7f"
      "\r\n buit \xff\r\n\x7f"
      "CUT\r\n one \r\n two");
  const std::vector<std::string> pieces = {"@C", "#C", "@E", "#E", "@B",   "@M", "#H", "@T", "@A",
                                           "#A", "@",  "#",  "@X", "@cut", "x",  " ",  "@C1",
                                           "@W", "#W"};
  std::vector<std::string> lines = {""};
  std::vector<std::string> last = {""};
  for (int length = 1; length <= 3; ++length) {
    std::vector<std::string> longer;
    for (const std::string& line : last) {
      for (const std::string& piece : pieces) longer.push_back(line + piece);
    }
    lines.insert(lines.end(), longer.begin(), longer.end());
    last = std::move(longer);
  }
  for (const std::string& text : lines) {
    std::string plain = text;
    Lines plainEmitted;
    substituteFields(plain, record, [&](std::string part) { plainEmitted.push_back(part); });
    std::string once;
    Lines onceEmitted;
    substituteFields(
        text, findFieldReferences(text), record,
        [&](std::string part) { onceEmitted.push_back(part); }, &once);
    ASSERT_EQ(once, plain) << text;
    ASSERT_EQ(onceEmitted, plainEmitted) << text;
  }
  // A line of more references than are replaced.
  std::string many;
  for (int i = 0; i < 1200; ++i) many += "@C";
  std::string plain = many;
  substituteFields(plain, record, [](std::string) {});
  std::string once;
  substituteFields(
      many, findFieldReferences(many), record, [](std::string) {}, &once);
  EXPECT_EQ(once, plain);
}

TEST(SubstituteFieldsTest, StopsAfterAThousandReplacements) {
  std::string growing = "@F";
  substituteFields(growing,
                   MergeTmpReader::fromBytes("\x7f"
                                         "F\r\na@F\xff\r\n"),
                   [](std::string) { ADD_FAILURE(); });
  EXPECT_EQ(growing, std::string(1000, 'a') + "@F");

  // A nameless value cut off by the end of the file gives the same line back each time.
  std::string repeating = "# z";
  int emitted = 0;
  substituteFields(repeating, MergeTmpReader::fromBytes("\x7f\r\nv"), [&emitted](std::string part) {
    EXPECT_EQ(part, "v");
    ++emitted;
  });
  EXPECT_EQ(repeating, "# z");
  EXPECT_EQ(emitted, 1000);
}

// A value that refers to its own field and goes on after the reference grows the line by the
// value at every replacement, up to the thousandth: of one line and of several.
TEST(SubstituteFieldsTest, AValueReferringToItsOwnFieldGrowsTheLineAThousandTimes) {
  std::string repeated;
  for (int i = 0; i < 1000; ++i) repeated += " y";
  struct Case {
    std::string record;
    std::string expected;
    Lines emitted;
  } cases[] = {
      {"\x7f"
       "F\r\nx@F y\xff\r\n",
       std::string(1000, 'x') + "@F" + repeated + "!",
       {}},
      {"\x7f"
       "F\r\nl1\r\nx@F y\xff\r\n",
       "x@F" + repeated + "!", Lines(1000, "xl1")},
  };
  cases[1].emitted[0] = "l1";
  for (const Case& c : cases) {
    std::string line = "@F!";
    Lines emitted;
    substituteFields(line, MergeTmpReader::fromBytes(c.record),
                     [&emitted](std::string part) { emitted.push_back(part); });
    EXPECT_TRUE(line == c.expected) << c.record;
    EXPECT_TRUE(emitted == c.emitted) << c.record;
  }
}

// A record can make one text line grow a thousandfold (a long value referring to its own field,
// a value of long lines, a line of many references): what the line and the lines it sends on
// come to is bounded, the value that would pass the bound is not put in, and the line is cut to
// it. Read once or searched, the line comes out the same.
TEST(SubstituteFieldsTest, WhatALineGrowsToIsBounded) {
  const std::string big(1000, 'x');
  struct Case {
    const char* name;
    std::string record;
    std::string line;
  } cases[] = {
      {"self reference", "\x7f" "F\r\n" + big + "@F\xff\r\n", "@F!"},
      {"self reference that goes on", "\x7f" "F\r\n" + big + "@F " + big + "\xff\r\n", "a @F b"},
      {"lines sent on", "\x7f" "F\r\n" + big + "\r\n" + big + "\r\n@F\xff\r\n", "@F"},
      {"many references", "\x7f" "F\r\n" + big + "\xff\r\n", [] {
         std::string many;
         for (int i = 0; i < 900; ++i) many += "@F ";
         return many;
       }()},
      {"a value past the bound at once", "\x7f" "F\r\n" + std::string(70000, 'y') + "\xff\r\n",
       "a @F b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MergeTmpReader record = MergeTmpReader::fromBytes(c.record);
    std::string plain = c.line;
    size_t plainEmitted = 0;
    Lines emitted;
    bool bounded = false;
    substituteFields(
        plain, record,
        [&](std::string part) {
          plainEmitted += part.size();
          emitted.push_back(part);
        },
        &bounded);
    EXPECT_TRUE(bounded);
    EXPECT_LE(plain.size() + plainEmitted, kSubstitutedLineBytes);
    // A value past the bound by itself is not put in: the line stays as it was.
    EXPECT_TRUE(plain.size() + plainEmitted > kSubstitutedLineBytes / 2 || plain == c.line);
    std::string once;
    Lines onceEmitted;
    bool onceBounded = false;
    substituteFields(
        c.line, findFieldReferences(c.line), record,
        [&](std::string part) { onceEmitted.push_back(part); }, &once, &onceBounded);
    EXPECT_TRUE(once == plain);
    EXPECT_TRUE(onceEmitted == emitted);
    EXPECT_TRUE(onceBounded);
  }
  // Up to the bound, nothing changes: a line that comes to exactly the bound is whole.
  const std::string exact(kSubstitutedLineBytes - 2, 'z');
  std::string line = "@F!";
  bool bounded = true;
  substituteFields(line, MergeTmpReader::fromBytes("\x7f" "F\r\n" + exact + "\xff\r\n"),
                   [](std::string) { ADD_FAILURE(); }, &bounded);
  EXPECT_FALSE(bounded);
  EXPECT_TRUE(line == exact + "!");
}

std::string num(int n) { return (n < 0 ? "-" : " ") + std::to_string(std::abs(n)) + " "; }

// The spool lines that start a page of a letter.
std::string pageStart(bool first, int length = 66, const std::string& header = "", int top = 0) {
  return (first ? "SEND,,\r\n" : "") + ("PAGE" + num(length) + "\r\n") + (first ? "*@\r\n" : "") +
         "*e\r\n" + " 0 ,," + num(top) + "\r\n" + num(95 - static_cast<int>(header.size())) + "," +
         header + ", 2 \r\n";
}

// A text line laid out by the entry "\x7f0120 0E" (columns 1 to 20, padded right).
std::string textLine(const std::string& text) {
  return " 1 ,, 0 \r\nJUSE\r\n 0 ," + text + std::string(20 - text.size(), ' ') + ", 1 \r\n";
}

const char kColumns[] =
    "\x7f"
    "0120 0E\r\n";

class MergeTemplateTest : public ::testing::Test {
 protected:
  MergeTemplateTest() : merger(spool, folder.systemPath()) {
    spool.open(folder.path() + "qorprint.tmp", "");
  }

  void writeTemplate(const std::string& name, const std::string& text) {
    testing::writeFile(folder.path() + "TEXTOS/" + name + ".txt", text);
  }

  void merge(const std::string& name, const std::string& language = "CAT",
             const MergeTmpReader* record = nullptr) {
    merger.mergeTemplate(name, record, send, language);
  }

  // What was written after the DEVICE line.
  std::string written() {
    spool.close();
    return testing::readFile(folder.path() + "qorprint.tmp").substr(8);
  }

  testing::TempFolder folder;
  SpoolWriter spool;
  LetterMerger merger;
  SendData send;
};

TEST_F(MergeTemplateTest, PrintsTheSectionsOfTheLanguage) {
  // Lines ended by CR alone.
  writeTemplate("LANG", std::string(kColumns) +
                            "before any section\r\x7f"
                            "ICAT\r\x02"
                            "cat one\r\x7f"
                            "ISPA\r\x02"
                            "spa one\r\x7f"
                            "ICAT\rcat two\r");
  merge("LANG", "CAT");
  merge(folder.systemPath() + "TEXTOS\\LANG", "SPA");
  merge("LANG", "OCI");
  merge("LANG", "");
  merge("ABSENT", "CAT");
  EXPECT_EQ(merger.documentPageCount(), 0);
  EXPECT_EQ(written(), pageStart(true) + textLine("cat one") + textLine("cat two") +
                           pageStart(true) + textLine("spa one"));
}

TEST_F(MergeTemplateTest, OutsideTheSectionDirectivesStillTakeEffect) {
  writeTemplate("SETS",
                "\x7fP30\r\n\x7f"
                "0512 2D\r\n@.5\r\n@+PART\r\nnever printed\r\n");
  writeTemplate("PART",
                "\x7f"
                "ICAT\r\n\x02part\r\n");
  merge("SETS");
  // The move is written before any page (so after a «PAGE 0 » line); the included template
  // starts the document with its own page length.
  EXPECT_EQ(written(), "PAGE 0 \r\n 0 ,, 4 \r\n" + pageStart(true) +
                           " 5 ,, 0 \r\nJUSD\r\n 0 ,    part, 1 \r\n");
  const FormatEntry& entry = merger.formatTable()[1];
  EXPECT_EQ(entry.startColumn, 5);
  EXPECT_EQ(entry.endColumn, 12);
  EXPECT_EQ(entry.indent, 2);
  EXPECT_EQ(entry.code, 'D');
}

TEST_F(MergeTemplateTest, IncludesAndDocumentBoundaries) {
  writeTemplate("MAIN", std::string(kColumns) +
                            "\x7f"
                            "ICAT\r\n\x02one\r\n@+PART,more text\r\ntwo\r\n#+PART\r\n"
                            "three\r\n#+MISSING\r\nfour\r\n@+\r\n");
  writeTemplate("PART",
                "\x7f"
                "ICAT\r\n\x02part\r\n");
  writeTemplate("",
                "\x7f"
                "ICAT\r\n\x02nameless\r\n");
  merge("MAIN");
  // After a "#" include the text starts a new document; a missing one changes nothing.
  EXPECT_EQ(written(), pageStart(true) + textLine("one") + textLine("part") + textLine("two") +
                           textLine("part") + pageStart(true) + textLine("three") +
                           textLine("four") + textLine("nameless"));
}

TEST_F(MergeTemplateTest, IncludeBeforeAnyTextEndsItsOwnDocument) {
  writeTemplate("MAIN", std::string(kColumns) +
                            "\x7fP40\r\n\x7fLMAIN\r\n\x7f"
                            "ICAT\r\n@+PART\r\n\x02"
                            "after\r\n");
  writeTemplate("PART",
                "\x7f"
                "ICAT\r\n\x02part\r\n");
  merge("MAIN");
  // The page started inside PART has PART's settings.
  EXPECT_EQ(written(),
            pageStart(true) + textLine("part") + pageStart(true, 40, "MAIN") + textLine("after"));
}

TEST_F(MergeTemplateTest, IncludesNestSixteenDeep) {
  writeTemplate("SELF", std::string(kColumns) +
                            "\x7f"
                            "ICAT\r\n\x02x\r\n@+SELF\r\n");
  merge("SELF");
  std::string expected = pageStart(true);
  for (int i = 0; i < 17; ++i) expected += textLine("x");
  EXPECT_EQ(written(), expected);
}

TEST_F(MergeTemplateTest, IncludesAreCountedPerLetter) {
  // Three includes of itself would make 3^16 calls; each letter follows at most 1000 includes.
  writeTemplate("FORK", std::string(kColumns) +
                            "\x7f"
                            "ICAT\r\n\x02x\r\n@+FORK\r\n@+FORK\r\n#+FORK\r\n");
  merge("FORK");
  merge("FORK");
  const std::string out = written();
  size_t printed = 0;
  for (size_t at = out.find("\r\n 0 ,x "); at != std::string::npos;
       at = out.find("\r\n 0 ,x ", at + 1)) {
    ++printed;
  }
  EXPECT_EQ(printed, 2 * 1001u);
}

TEST_F(MergeTemplateTest, VerticalPositions) {
  writeTemplate("VPOS", std::string(kColumns) +
                            "\x7f"
                            "ICAT\r\n\x02"
                            "a\r\n@.10\r\n@.70\r\n  #.2.5\r\n@.3.5\r\n#.-5\r\n"
                            "\x7fP6\r\n@.100\r\n");
  merge("VPOS");
  // linesUsed is 3 after the first line: line 10 is 6 lines on, line 70 wraps to line 10;
  // 2.5 and 3.5 round to 2 and 4; -5 stays -5; a page of 6 lines puts every target at 1.
  EXPECT_EQ(written(), pageStart(true) + textLine("a") +
                           " 0 ,, 6 \r\n 0 ,, 0 \r\n 0 ,,-8 \r\n 0 ,, 2 \r\n 0 ,,-9 \r\n"
                           " 0 ,, 6 \r\n");
}

TEST_F(MergeTemplateTest, PagesBreakPastPageLengthLessEight) {
  const std::string header(100, 'h');
  writeTemplate("PAGES", std::string(kColumns) + "\x7fP12\r\n\x7fL" + header +
                             "\r\n\x7f"
                             "ICAT\r\n\x02"
                             "a\r\nb\r\nc\r\nd\r\ne\r\n");
  merge("PAGES");
  EXPECT_EQ(written(), pageStart(true, 12, header) + textLine("a") + textLine("b") + textLine("c") +
                           pageStart(false, 12, header) + textLine("d") + textLine("e"));
}

TEST_F(MergeTemplateTest, FormatDefinitions) {
  std::string defs;
  for (int k = 1; k <= 9; ++k) {
    defs += std::string("\x7f") + "0" + std::to_string(k) + std::to_string(50 + k) + " -" +
            std::to_string(k) + static_cast<char>('A' + k - 1) + "\r\n";
  }
  defs +=
      "\x7f"
      "1060 10Z\r\n";  // a tenth definition does not fit
  writeTemplate("DEFS", defs);
  writeTemplate("TWO",
                "\x7f"
                "0530 0C\r\n\x7f"
                "0640 0R\r\n");
  merge("DEFS");
  const FormatTable& table = merger.formatTable();
  for (int k = 1; k <= 9; ++k) {
    EXPECT_EQ(table[k].startColumn, k);
    EXPECT_EQ(table[k].endColumn, 50 + k);
    EXPECT_EQ(table[k].indent, -k);
    EXPECT_EQ(table[k].code, 'A' + k - 1);
  }
  merge("TWO");
  EXPECT_EQ(table[1].startColumn, 5);
  EXPECT_EQ(table[2].code, 'R');
  EXPECT_EQ(table[3].endColumn, 53);

  // Directive letters are upper case: "p66" defines entry 1 (columns 0 to 6, code "6").
  writeTemplate("LOWER",
                "\x7fp66\r\n\x7f"
                "ICAT\r\n\x02x\r\n");
  merge("LOWER");
  EXPECT_EQ(table[1].endColumn, 6);
  EXPECT_EQ(written(), pageStart(true) + " 0 ,, 0 \r\nJUSE\r\n 0 ,x, 1 \r\n");
}

TEST_F(MergeTemplateTest, ALineWithoutFieldsTakesTheFormatOfTheMoment) {
  // The same included line, in two letters, first in the main template's entry 1 and then in
  // the one an include between redefines.
  writeTemplate("PEU",
                "\x7f"
                "ICAT\r\n\x02"
                "pie\r\n");
  writeTemplate("WIDE",
                "\x7f"
                "0530 0C\r\n");
  writeTemplate("MAIN", std::string(kColumns) + "@+PEU\r\n@+WIDE\r\n@+PEU\r\n");
  const MergeTmpReader record = MergeTmpReader::fromBytes("");
  merge("MAIN", "CAT", &record);
  merge("MAIN", "CAT", &record);
  const std::string centred =
      " 5 ,, 0 \r\nJUSC\r\n 0 ," + std::string(11, ' ') + "pie" + std::string(12, ' ') + ", 1 \r\n";
  // Each include starts a document of its own: the main template prints nothing before them.
  const std::string letter = pageStart(true) + textLine("pie") + pageStart(true) + centred;
  EXPECT_EQ(written(), letter + letter);
}

TEST(LetterMergerTest, LinesPrintedAgainGiveTheBytesOfTheirFirstPrinting) {
  // Paragraphs without fields, of several printed lines, met by page breaks at every place: a
  // value of 0 to 24 lines before them moves them down the page letter by letter; and a line
  // without fields that begins each letter's document; and an include whose own page length is
  // longer than the pages it is printed on. Lines with fields whose values repeat (a town, in
  // two formats and between attribute bytes) or never do (a number). One merger for the whole
  // run, which prints them again as it printed them before, must write what a merger new to
  // every letter writes.
  testing::TempFolder folder;
  testing::writeFile(folder.path() + "TEXTOS/PAGINA.txt",
                     "\x7fP20\r\n\x7fS2\r\n\x7fLCap\r\n\x7f"
                     "1030 3A\r\n\x7f"
                     "0525 0N\r\n\x7f"
                     "ICAT\r\nCarta\r\n#ADR\r\n\x02"
                     "un dos tres quatre cinc sis set vuit nou deu onze dotze tretze catorze\r\n"
                     "\r\n\x03quinze setze disset divuit dinou vint\r\n\x01curt\r\n"
                     "\x02@CIUTAT un dos tres quatre cinc sis set vuit nou deu onze dotze\r\n"
                     "\x03@CIUTAT\r\n\x10@CIUTAT\x10 i prou\r\nNombre @NUM\r\n@+GRAN\r\n");
  // An include of the default page length printed on the run's short pages: the spool itself
  // begins the pages it fills.
  std::string longLine;
  for (int i = 0; i < 40; ++i) longLine += "una linia llarga que ocupa moltes linies impreses ";
  testing::writeFile(folder.path() + "TEXTOS/GRAN.txt",
                     "\x7f"
                     "ICAT\r\n" +
                         longLine + "\r\n");
  SpoolWriter once;
  SpoolWriter fresh;
  once.open(folder.path() + "once.tmp", "");
  fresh.open(folder.path() + "fresh.tmp", "");
  LetterMerger merger(once, folder.systemPath());
  const char* const towns[] = {"Girona", "la Seu d'Urgell i els seus voltants", "Vic"};
  for (int letter = 0; letter < 100; ++letter) {
    std::string bytes =
        "\x7f"
        "ADR\r\n";
    for (int i = 0; i < letter % 25; ++i) bytes += "linia " + std::to_string(i) + "\r\n";
    bytes +=
        "fi\xff\r\n\x7f"
        "CIUTAT\r\n" +
        std::string(towns[letter % 3]) + "\xff\r\n\x7fNUM\r\n" + std::to_string(letter) +
        "\xff\r\n";
    const MergeTmpReader record = MergeTmpReader::fromBytes(bytes);
    merger.mergeTemplate("PAGINA", &record, SendData{}, "CAT");
    LetterMerger first(fresh, folder.systemPath());
    first.mergeTemplate("PAGINA", &record, SendData{}, "CAT");
  }
  once.close();
  fresh.close();
  const std::string written = testing::readFile(folder.path() + "once.tmp");
  EXPECT_TRUE(written == testing::readFile(folder.path() + "fresh.tmp"));
  EXPECT_GT(std::count(written.begin(), written.end(), 'P'), 200);  // many pages were begun
}

TEST_F(MergeTemplateTest, FieldsComeFromTheRecordFile) {
  writeTemplate("FIELDS", std::string(kColumns) +
                              "\x7f"
                              "ICAT\r\n\x02"
                              "A @ciutat.\r\nAdr: #ADR\r\n");
  MergeTmpReader record = MergeTmpReader::fromBytes(
      "\x7f"
      "CIUTAT\r\nGirona\xff\r\n\x7f"
      "ADR\r\n Carrer 1 \r\n17001\xff\r\n");
  merge("FIELDS", "CAT", &record);
  merge("FIELDS", "CAT", nullptr);
  EXPECT_EQ(written(), pageStart(true) + textLine("A Girona.") + textLine("Adr:  Carrer 1 ") +
                           textLine("17001") + pageStart(true) + textLine("A @ciutat.") +
                           textLine("Adr: #ADR"));
}

}  // namespace
}  // namespace qor
