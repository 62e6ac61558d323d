// Letter layout cases worked out by hand from the layout rules: templates with record files
// merged into a spool and compared byte for byte.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "merge/merge_tmp_reader.h"
#include "merge/template_interpreter.h"
#include "testing/installation.h"

namespace qor {
namespace {

using Templates = std::vector<std::pair<std::string, std::string>>;

std::string num(int n) { return (n < 0 ? "-" : " ") + std::to_string(std::abs(n)) + " "; }

// The spool lines that start the first page of a document with the default page settings.
const char kFirstPage[] = "SEND,,\r\nPAGE 66 \r\n*@\r\n*e\r\n 0 ,, 0 \r\n 95 ,, 2 \r\n";

// A column line for the printed line that follows.
std::string column(int start) { return num(start) + ",, 0 \r\n"; }

// A justification line and the text line of one piece.
std::string piece(const std::string& justification, const std::string& text, int advance) {
  return "JUS" + justification + "\r\n 0 ," + text + "," + num(advance) + "\r\n";
}

// A line printed whole by the default entry (columns 1 to 95, code "I").
std::string defaultLine(const std::string& text) {
  return column(1) + piece("E", text + std::string(95 - text.size(), ' '), 1);
}

// Merges the template MAIN (and the other templates given) for the language into a new spool;
// returns what follows the DEVICE line.
std::string merged(const std::string& mainText, const Templates& others = {},
                   const MergeTmpReader* record = nullptr, const std::string& language = "CAT") {
  testing::TempFolder folder;
  testing::writeFile(folder.path() + "TEXTOS/MAIN.txt", mainText);
  for (const auto& [name, text] : others) {
    testing::writeFile(folder.path() + "TEXTOS/" + name + ".txt", text);
  }
  SpoolWriter spool;
  spool.open(folder.path() + "qorprint.tmp", "");
  LetterMerger merger(spool, folder.systemPath());
  merger.mergeTemplate("MAIN", record, SendData{}, language);
  spool.close();
  return testing::readFile(folder.path() + "qorprint.tmp").substr(8);
}

// A template of one format definition and one text line that selects it.
std::string oneLine(const std::string& definition, const std::string& text) {
  return "\x7f" + definition + "\r\n\x7f" + "ICAT\r\n\x02" + text + "\r\n";
}

struct LineCase {
  const char* what;
  std::string definition;  // the bytes after 127
  std::string text;
  std::string expected;  // after the first page's lines
};

void expectLines(const std::vector<LineCase>& cases) {
  for (const LineCase& c : cases) {
    EXPECT_EQ(merged(oneLine(c.definition, c.text)), kFirstPage + c.expected) << c.what;
  }
}

TEST(LetterLayoutMergeTest, AParagraphByEveryCode) {
  // Columns 1 to 10: the paragraph breaks into «uno dos», «tres» and «quatre».
  const std::string text = "uno dos tres quatre";
  const std::string c = column(1);
  expectLines({
      {"E", "0110 0E", text,
       c + piece("E", "uno dos   ", 1) + c + piece("E", "tres      ", 1) + c +
           piece("E", "quatre    ", 1)},
      {"L", "0110 0L", text,
       c + piece("E", "uno dos   ", 1) + c + piece("E", "tres      ", 1) + c +
           piece("E", "quatre    ", 1)},
      {"I", "0110 0I", text,
       c + piece("E", "uno dos   ", 1) + c + piece("E", "tres      ", 1) + c +
           piece("E", "quatre    ", 1)},
      {"D", "0110 0D", text,
       c + piece("D", "   uno dos", 1) + c + piece("D", "      tres", 1) + c +
           piece("D", "    quatre", 1)},
      {"R lays out as D but is sent unjustified", "0110 0R", text,
       c + piece("E", "   uno dos", 1) + c + piece("E", "      tres", 1) + c +
           piece("E", "    quatre", 1)},
      {"d lays out as D, the exact comparison sends it unjustified", "0110 0d", text,
       c + piece("E", "   uno dos", 1) + c + piece("E", "      tres", 1) + c +
           piece("E", "    quatre", 1)},
      {"C", "0110 0C", text,
       c + piece("C", " uno dos  ", 1) + c + piece("C", "   tres   ", 1) + c +
           piece("C", "  quatre  ", 1)},
      // «tres» has no gap and «quatre» is the last line: both stay short, and the printed lines
      // are cut by counting bytes, so they share one.
      {"A", "0110 0A", text, c + piece("A", "uno    dos", 1) + c + piece("E", "tresquatre", 1)},
      {"B", "0110 0B", text, c + piece("E", "uno    dos", 1) + c + piece("E", "tresquatre", 1)},
      {"N lays out as I; pieces lose their padding", "0110 0N", text,
       c + piece("N 11 \\-\\", "uno dos", 1) + c + piece("N 11 \\-\\", "tres", 1) + c +
           piece("N 11 \\-\\", "quatre", 1)},
      {"n pads with dashes and is sent unjustified", "0110 0n", text,
       c + piece("E", "uno dos---", 1) + c + piece("E", "tres------", 1) + c +
           piece("E", "quatre----", 1)},
      {"an unknown code leaves the lines unpadded", "0110 0X", text,
       c + piece("E", "uno dostre", 1) + c + piece("E", "squatre", 1)},
      {"a negative indent moves the start column left", "1020 -4D", "aaaa bbbb cccc dddd eeee",
       column(6) + piece("D", " aaaa bbbb cccc", 1) + column(6) + piece("D", "      dddd eeee", 1)},
  });
}

TEST(LetterLayoutMergeTest, AttributeAndControlBytes) {
  const std::string c = column(1);
  const std::string words =
      "un \x10"
      "mot\x10 llarg final";
  expectLines({
      {"attribute bytes inside words split the printed line", "0110 0E", words,
       c + piece("E", "un ", 0) + "*b\r\n" + piece("E", "mot", 0) + "*b\r\n" +
           piece("E", "    ", 1) + c + piece("E", "llarg     ", 1) + c +
           piece("E", "final     ", 1)},
      // A piece of padding blanks alone still ends its printed line with the N justification.
      {"N pieces cut by attribute bytes are justified A", "0110 0N", words,
       c + piece("A", "un", 0) + "*b\r\n" + piece("A", "mot", 0) + "*b\r\n" +
           piece("N 11 \\-\\", "", 1) + c + piece("N 11 \\-\\", "llarg", 1) + c +
           piece("N 11 \\-\\", "final", 1)},
      {"a widened line split by an attribute byte", "0106 0A",
       "aa \x10"
       "bb cc",
       c + piece("A", "aa  ", 0) + "*b\r\n" + piece("A", "bb", 1) + c + piece("E", "cc", 1)},
      {"a text of exactly the width is one printed line", "0110 0E", "abcdefghij",
       c + piece("E", "abcdefghij", 1)},
      // The tab takes no width in the layout but a place on the printed line.
      {"one more visible byte goes to a printed line of its own", "0110 0E", "abcdefghi\tj",
       c + piece("E", "abcdefghi ", 1) + c + piece("E", "j", 1)},
  });
}

TEST(LetterLayoutMergeTest, AnEmptyLineIsJustifiedByItsCode) {
  const struct {
    char code;
    const char* justification;
  } cases[] = {{'I', "E"}, {'E', "E"}, {'L', "E"}, {'R', "E"}, {'B', "E"},
               {'N', "E"}, {'X', "E"}, {'D', "D"}, {'C', "C"}, {'A', "E"}};
  for (const auto& c : cases) {
    EXPECT_EQ(merged(oneLine(std::string("0110 0") + c.code, "")),
              kFirstPage + column(1) + piece(c.justification, "", 1))
        << c.code;
  }
}

TEST(LetterLayoutMergeTest, LowerCaseDirectiveLettersAreDefinitions) {
  testing::TempFolder folder;
  testing::writeFile(folder.path() + "TEXTOS/MAIN.txt",
                     "\x7fs3\r\n\x7flHDR\r\n\x7fp20\r\n\x7f"
                     "ICAT\r\na\r\n\x7f"
                     "iSPA\r\nb\r\n");
  SpoolWriter spool;
  spool.open(folder.path() + "qorprint.tmp", "");
  LetterMerger merger(spool, folder.systemPath());
  merger.mergeTemplate("MAIN", nullptr, SendData{}, "CAT");
  spool.close();
  // No top lines, header or page length were set, and «iSPA» did not end the section.
  EXPECT_EQ(testing::readFile(folder.path() + "qorprint.tmp").substr(8),
            kFirstPage + defaultLine("a") + defaultLine("b"));
  const char codes[] = {'3', 'R', '0', 'A'};
  for (int k = 1; k <= 4; ++k) {
    const FormatEntry& entry = merger.formatTable()[static_cast<size_t>(k)];
    EXPECT_EQ(entry.startColumn, 0) << k;
    EXPECT_EQ(entry.endColumn, 0) << k;
    EXPECT_EQ(entry.indent, 0) << k;
    EXPECT_EQ(entry.code, codes[k - 1]) << k;
  }
}

// Entry 1: columns 1 to 20, padded right.
const char kColumns[] =
    "\x7f"
    "0120 0E\r\n";

std::string textLine(const std::string& text) {
  return column(1) + piece("E", text + std::string(20 - text.size(), ' '), 1);
}

TEST(LetterLayoutMergeTest, IncludedTemplatesPrintOnlyTheirOwnSection) {
  const std::string main = std::string(kColumns) +
                           "\x7f"
                           "ICAT\r\n\x02m1\r\n@+NOSEC\r\nm2\r\n@+MIXED\r\nm3\r\n\x7f"
                           "ISPA\r\nm4\r\n@+MIXED\r\nm5\r\n";
  const Templates others = {{"NOSEC", "\x02never\r\n"},
                            {"MIXED",
                             "\x7f"
                             "ISPA\r\n\x02spa\r\n\x7f"
                             "ICAT\r\n\x02"
                             "cat\r\n\x7fIOCI\r\n\x02oci\r\n"}};
  // The including template's section and selected entry come back after each include.
  EXPECT_EQ(merged(main, others), kFirstPage + textLine("m1") + textLine("m2") + textLine("cat") +
                                      textLine("m3") + textLine("cat"));
  // In SPA the first include comes before any text: its document ends with it. The selector in
  // the skipped CAT line never took effect, so MAIN prints with entry 0.
  EXPECT_EQ(merged(main, others, nullptr, "SPA"), kFirstPage + textLine("spa") + kFirstPage +
                                                      defaultLine("m4") + textLine("spa") +
                                                      defaultLine("m5"));
}

TEST(LetterLayoutMergeTest, HashIncludeEndsTheDocumentEvenWithoutText) {
  const std::string main = std::string(kColumns) +
                           "\x7f"
                           "ICAT\r\n\x02one\r\n#+EMPTY\r\ntwo\r\n@+EMPTY\r\nthree\r\n";
  const Templates others = {{"EMPTY",
                             "\x7f"
                             "ISPA\r\n\x02x\r\n"}};
  EXPECT_EQ(merged(main, others),
            kFirstPage + textLine("one") + kFirstPage + textLine("two") + textLine("three"));
}

TEST(LetterLayoutMergeTest, AnIncludeTooDeepDoesNotEndTheDocument) {
  const std::string self = std::string(kColumns) +
                           "\x7f"
                           "ICAT\r\n\x02x\r\n#+MAIN\r\ny\r\n";
  // Seventeen calls print x in one document; the deepest one ignores its include and goes on
  // with y in the same document; every shallower call's "#" include then ends the document.
  std::string expected = kFirstPage;
  for (int i = 0; i < 17; ++i) expected += textLine("x");
  expected += textLine("y");
  for (int i = 0; i < 16; ++i) expected += kFirstPage + textLine("y");
  EXPECT_EQ(merged(self), expected);
}

TEST(LetterLayoutMergeTest, VerticalPositions) {
  // Outside any section, before any page: the page length of the call counts, and each move is
  // preceded by a «PAGE 0 » line. A page of 4 lines divides by -2: (6 - 1) rem -2 = 1.
  EXPECT_EQ(merged("\x7fP10\r\n@.7\r\n\x7fP4\r\n@.6\r\n"),
            "PAGE 0 \r\n 0 ,, 2 \r\nPAGE 0 \r\n 0 ,,-1 \r\n");
  // With linesUsed 4 on a page of 66, line 10 is 5 lines on; 4.5 rounds to 4, 5.5 to 6.
  EXPECT_EQ(
      merged("\x7f"
             "ICAT\r\na\r\nb\r\n@.10\r\n@.4.5\r\n@.5.5\r\n"),
      kFirstPage + defaultLine("a") + defaultLine("b") + " 0 ,, 5 \r\n 0 ,,-6 \r\n 0 ,, 2 \r\n");
}

TEST(LetterLayoutMergeTest, FieldValuesInTheText) {
  MergeTmpReader record = MergeTmpReader::fromBytes(
      "\x7f"
      "NOM\r\n Anna \xff\r\n"
      "\x7f"
      "COGNOM\r\nPuig\xff\r\n"
      "\x7f"
      "BUIT\r\n\xff\r\n"
      "\x7f"
      "ADR\r\n  Carrer 1\r\n   2n pis\r\n17001\xff\r\n");
  const std::string main =
      "\x7f"
      "ICAT\r\nAdr: #ADR.\r\n@NOM@COGNOM #BUIT#NOM\r\n";
  // Each value line goes out as a line of its own: under code "I" the blanks that lead it move
  // its start column. The search goes on after the replaced marker, so a reference right after
  // an empty value is passed over.
  EXPECT_EQ(merged(main, {}, &record), kFirstPage + defaultLine("Adr:   Carrer 1") + column(4) +
                                           piece("E", "2n pis" + std::string(86, ' '), 1) +
                                           defaultLine("17001.") + defaultLine("AnnaPuig #NOM"));
}

}  // namespace
}  // namespace qor
