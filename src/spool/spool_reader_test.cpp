#include "spool/spool_reader.h"

#include <gtest/gtest.h>

#include "base/line_reader.h"
#include "base/text.h"
#include "spool/justification.h"
#include "spool/spool_writer.h"
#include "testing/installation.h"
#include "testing/test_spools.h"

namespace qor {
namespace {

using testing::interpretSpool;

// The attributes of line `line`, columns from..to, as one string of digits.
std::string attributesOf(const Preview& preview, size_t page, size_t line, size_t from, size_t to) {
  std::string s;
  const std::vector<PreviewCell>& cells = preview.pages[page].lines[line - 1];
  for (size_t c = from; c <= to; ++c) {
    s += static_cast<char>('0' + (c <= cells.size() ? cells[c - 1].attributes : 0));
  }
  return s;
}

TEST(SpoolInterpreterTest, AttributeSwitchesToggleUntilTheNextDocument) {
  Preview preview = interpretSpool({
      "PAGE 3 ",
      "*@",
      "*e",
      " 1 ,a, 0 ",
      "*b",
      " 0 ,b, 0 ",
      "*u",
      " 0 ,c, 0 ",
      "*b",
      " 0 ,d, 0 ",
      "*i",
      " 0 ,e, 0 ",
      "*u",
      "*i",
      " 0 ,f, 1 ",
      // Bold left on: it goes on over the line end and the page end, but not over "*@e".
      "*b",
      " 1 ,g, 1 ",
      "PAGE 1 ",
      " 1 ,h, 0 ",
      "*@e",
      " 0 ,i, 1 ",
  });
  ASSERT_TRUE(preview.problems.empty());
  EXPECT_EQ(attributesOf(preview, 0, 1, 1, 6), "013260");
  EXPECT_EQ(attributesOf(preview, 0, 2, 1, 1), "1");
  EXPECT_EQ(attributesOf(preview, 1, 1, 1, 2), "10");
}

TEST(SpoolInterpreterTest, SendLinesOpenTheDocumentsOfTheFollowingPages) {
  Preview preview = interpretSpool(
      {"DEVICEL1", "PAGE 66 ", "SENDa@b.cat,C:\\D\\1,Carta, 2", "PAGE 66 ", "PAGE 66 ", "SEND"});
  EXPECT_EQ(preview.device, "L1");
  ASSERT_EQ(preview.documents.size(), 2u);
  EXPECT_EQ(preview.documents[0].mailAddress, "a@b.cat");
  EXPECT_EQ(preview.documents[0].documentPath, "C:\\D\\1");
  EXPECT_EQ(preview.documents[0].description, "Carta, 2");
  EXPECT_EQ(preview.documents[1].mailAddress, "");
  EXPECT_EQ(preview.documents[1].documentPath, "");
  ASSERT_EQ(preview.pages.size(), 3u);
  EXPECT_EQ(preview.pages[0].document, -1);
  EXPECT_EQ(preview.pages[1].document, 0);
  EXPECT_EQ(preview.pages[2].document, 0);
  EXPECT_EQ(preview.pages[2].lineCount, 66);
}

TEST(SpoolInterpreterTest, ReportsEachProblemWithItsLineAndGoesOn) {
  struct Case {
    std::string line;
    std::string message;
  };
  const Case cases[] = {
      {"PAGE", "PAGE line without a readable page length"},
      {"PAGE 6x ", "PAGE line without a readable page length"},
      {"JUSX", "JUS line with an unknown justification code"},
      {"JUSN 96 \\-", "JUS line with an unknown justification code"},
      {"JUSN  \\-\\", "JUS line with an unknown justification code"},
      {"*z", "unknown control line"},
      {"Hola", "unknown line: neither a keyword nor column, text and advance"},
      {" 1 ,abc", "unknown line: neither a keyword nor column, text and advance"},
      {"x1 ,abc, 0 ", "text line with an unreadable column"},
      {" 1 ,abc, 1.5 ", "text line with an unreadable line advance"},
  };
  for (const Case& c : cases) {
    // The bad line stands third; the line after it must still be placed.
    Preview preview = interpretSpool({"PAGE 2 ", " 1 ,, 1 ", c.line, " 1 ,ok, 0 "});
    ASSERT_EQ(preview.problems.size(), 1u) << c.line;
    EXPECT_EQ(preview.problems[0].lineNumber, 3) << c.line;
    EXPECT_EQ(preview.problems[0].message, c.message) << c.line;
    ASSERT_EQ(preview.pages.back().lines[1].size(), 2u) << c.line;
    EXPECT_EQ(preview.pages.back().lines[1][1].byte, 'k') << c.line;
  }

  struct Placement {
    std::vector<std::string> spool;
    std::string message;
  };
  const Placement placements[] = {
      {{"DEVICE", " 1 ,, 1 ", " 1 ,lost, 0 "}, "text before the first PAGE line"},
      {{"PAGE 2 ", " 1 ,,-2 ", " 1 ,lost, 0 "}, "text on line -1 of a page of 2 lines"},
      {{"PAGE 2 ", " 1 ,, 3 ", " 1 ,lost, 0 "}, "text on line 4 of a page of 2 lines"},
      {{"PAGE 0 ", " 0 ,, 5 ", " 1 ,lost, 0 "}, "text on line 6 of a page of 0 lines"},
  };
  for (const Placement& p : placements) {
    Preview preview = interpretSpool(p.spool);
    ASSERT_EQ(preview.problems.size(), 1u) << p.message;
    EXPECT_EQ(preview.problems[0].lineNumber, 3) << p.message;
    EXPECT_EQ(preview.problems[0].message, p.message);
  }
  // Blanks and empty pieces off the page lose nothing and are no problem.
  EXPECT_TRUE(interpretSpool({" 0 ,, 3 ", "PAGE 1 ", " 0 ,, 4 ", " 1 ,   , 0 "}).problems.empty());
}

TEST(SpoolInterpreterTest, ReadsNumbersAsTheSpoolRendersThem) {
  struct Case {
    const char* field;
    bool ok;
    int value;
  };
  const Case cases[] = {{" 66 ", true, 66}, {"-3 ", true, -3},         {" 0 ", true, 0},
                        {"12", true, 12},   {"-32768 ", true, -32768}, {"", false, 0},
                        {" ", false, 0},    {"6 6", false, 0},         {"+5 ", false, 0},
                        {" 5  ", false, 0}, {" 123456 ", false, 0}};
  for (const Case& c : cases) {
    int value = 99;
    EXPECT_EQ(parseSpoolNumber(c.field, &value), c.ok) << '"' << c.field << '"';
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.field;
    }
  }
}

// The merge program's own writer and this reader must agree on every line kind.
TEST(SpoolInterpreterTest, ReadsWhatTheSpoolWriterWrites) {
  testing::TempFolder folder;
  SpoolWriter spool;
  spool.open(folder.systemPath() + "qorprint.tmp", "L1");
  spool.writeSend("a@b.cat,C:\\D\\1,Carta");
  spool.writePage(5);
  spool.writeComment("@");
  spool.writeComment("e");
  spool.writeText(0, "", 1);
  for (std::string code : {"c", " r", "b", "x", "", "N 12 \\-\\", "N-3.7", "N"}) {
    writeJustification(spool, code);
  }
  spool.writeText(3, "a\tb,c", 0);
  spool.writeComment("b");
  spool.writeText(0, "d", -1);
  spool.writeText(-1, "xyz", 0);
  spool.close();

  SpoolInterpreter interpreter;
  LineReader reader;
  ASSERT_TRUE(reader.open(folder.systemPath() + "qorprint.tmp"));
  std::string line;
  long n = 0;
  while (reader.readLine(&line)) interpreter.interpretLine(line, ++n);
  const Preview& preview = interpreter.preview();
  EXPECT_TRUE(preview.problems.empty());
  ASSERT_EQ(preview.pages.size(), 1u);
  std::string line1;
  std::string line2;
  for (const PreviewCell& c : preview.pages[0].lines[0]) line1 += static_cast<char>(c.byte);
  for (const PreviewCell& c : preview.pages[0].lines[1]) line2 += static_cast<char>(c.byte);
  EXPECT_EQ(line1, "z");
  EXPECT_EQ(line2, "  a b,cd");
  EXPECT_EQ(attributesOf(preview, 0, 2, 7, 8), "01");
}

}  // namespace
}  // namespace qor
