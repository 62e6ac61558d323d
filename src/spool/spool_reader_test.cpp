/*
 * Feeds small spools, given as lists of lines, to the spool reader and compares the pages,
 * documents and problems that come out with counts worked out by hand. Most tests go through
 * readSpool, which gathers a whole spool's results into one ReadSpool. Two drive a SpoolReader
 * themselves on a file in a temporary folder, because the order of open, takeProblems and nextPage
 * matters there; one of these takes its spool from SpoolWriter. In the tables of faulty lines the
 * bad line stands third, so one expected line number serves every case. Each test builds its own
 * spool and shares nothing with the others.
 */
#include "spool/spool_reader.h"

#include <gtest/gtest.h>

#include "spool/justification.h"
#include "spool/spool_writer.h"
#include "testing/installation.h"
#include "testing/test_spools.h"

namespace qor {
namespace {

using testing::readSpool;
using testing::ReadSpool;

// The attributes of line `line`, columns from..to, as one string of digits.
std::string attributesOf(const ReadSpool& spool, size_t page, size_t line, size_t from, size_t to) {
  std::string s;
  const std::vector<SpoolCell>& cells = spool.pages[page].lines[line - 1];
  for (size_t c = from; c <= to; ++c) {
    // A column past the end of the line also gives '0', so a missing cell looks the same as a
    // plain one. The values stay readable as digits only while they are below 10.
    s += static_cast<char>('0' + (c <= cells.size() ? cells[c - 1].attributes : 0));
  }
  return s;
}

// Cells left of a text are blanks and come out as such, so comparing this string checks the
// columns along with the characters.
std::string textOf(const std::vector<SpoolCell>& cells) {
  std::string s;
  for (const SpoolCell& c : cells) s += static_cast<char>(c.byte);
  return s;
}

TEST(SpoolReaderTest, AttributeSwitchesToggleUntilTheNextDocument) {
  ReadSpool spool = readSpool({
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
  ASSERT_TRUE(spool.problems.empty());
  EXPECT_EQ(attributesOf(spool, 0, 1, 1, 6), "013260");
  EXPECT_EQ(attributesOf(spool, 0, 2, 1, 1), "1");
  // Bold comes over from the page before for h; "*@e" then clears it in the middle of the page, so
  // i is plain.
  EXPECT_EQ(attributesOf(spool, 1, 1, 1, 2), "10");
}

// A SEND line holds for the pages after it until the next SEND. The page before the first one
// belongs to no document and has index -1.
TEST(SpoolReaderTest, SendLinesOpenTheDocumentsOfTheFollowingPages) {
  ReadSpool spool = readSpool({"DEVICEL1", "PAGE 66 ", "SENDa@b.cat,C:\\D\\1,Carta, 2", "PAGE 66 ",
                               " 1 ,x, 1 ", "PAGE 66 ", "SEND", "SENDc@d.cat,P"});
  EXPECT_EQ(spool.device, "L1");
  ASSERT_EQ(spool.pages.size(), 3u);
  const SpoolDocument& outside = spool.pages[0].document;
  EXPECT_EQ(outside.index, -1);
  EXPECT_TRUE(spool.pages[0].firstOfDocument);
  const SpoolDocument& letter = spool.pages[1].document;
  EXPECT_EQ(letter.index, 0);
  EXPECT_EQ(letter.sendLine, 3);
  EXPECT_EQ(letter.mailAddress, "a@b.cat");
  EXPECT_EQ(letter.documentPath, "C:\\D\\1");
  // Only the first two commas part the fields; later ones belong to the description.
  EXPECT_EQ(letter.description, "Carta, 2");
  EXPECT_TRUE(spool.pages[1].firstOfDocument);
  EXPECT_EQ(spool.pages[2].document.index, 0);
  EXPECT_FALSE(spool.pages[2].firstOfDocument);
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ(spool.pages[p].number, p + 1);
    EXPECT_EQ(spool.pages[p].lineCount, 66);
  }
  // Counted from 1 over the whole spool, DEVICE line included: the third PAGE line is the sixth
  // line.
  EXPECT_EQ(spool.pages[2].pageLine, 6);
  // The two documents without a page are passed on all the same.
  ASSERT_EQ(spool.pagelessDocuments.size(), 2u);
  EXPECT_EQ(spool.pagelessDocuments[0].index, 1);
  EXPECT_EQ(spool.pagelessDocuments[0].sendLine, 7);
  EXPECT_EQ(spool.pagelessDocuments[0].mailAddress, "");
  EXPECT_EQ(spool.pagelessDocuments[1].index, 2);
  EXPECT_EQ(spool.pagelessDocuments[1].mailAddress, "c@d.cat");
  EXPECT_EQ(spool.pagelessDocuments[1].documentPath, "P");
  EXPECT_EQ(spool.pagelessDocuments[1].description, "");
}

// Pages, page-less documents and problems come in spool order, a page as soon as the line that
// ends it is read.
TEST(SpoolReaderTest, GivesOnePageAtATimeInSpoolOrder) {
  testing::TempFolder folder;
  std::vector<std::string> lines = {"DEVICEP",     "PAGE 2 ", "*x",          "SENDa@b,1,A",
                                    "SENDc@d,2,C", "PAGE 1 ", " 1 ,one, 1 ", "*y"};
  for (int i = 0; i < 5000; ++i) lines.insert(lines.end(), {"SENDe@f,3,E", "PAGE 1 "});
  testing::writeFile(folder.path() + "qorprint.tmp", testing::spoolFile(lines));

  std::vector<std::string> events;
  SpoolReader reader;
  // The handler writes to `events`, which is declared before the reader and so outlives it.
  reader.setPagelessDocumentHandler([&events](const SpoolDocument& document) {
    events.push_back("pageless " + std::to_string(document.index) + " " + document.description);
  });
  ASSERT_TRUE(reader.open(folder.systemPath() + "qorprint.tmp"));
  EXPECT_EQ(reader.device(), "P");
  SpoolPage page;
  for (int call = 0; call < 3; ++call) {
    // Problems are taken before the next page is asked for, so those met while reading one page
    // are listed after it. The first round finds none.
    for (const Problem& p : reader.takeProblems()) {
      events.push_back("problem " + std::to_string(p.line));
    }
    ASSERT_TRUE(reader.nextPage(&page));
    events.push_back("page " + std::to_string(page.number) + " of " +
                     std::to_string(page.document.index) + " after line " +
                     std::to_string(reader.linesRead()));
  }
  EXPECT_EQ(events, (std::vector<std::string>{"page 1 of -1 after line 6", "problem 3",
                                              "pageless 0 A", "page 2 of 1 after line 10",
                                              "problem 8", "page 3 of 2 after line 12"}));
  // The storage of page 2 comes back emptied.
  ASSERT_TRUE(reader.nextPage(&page));
  EXPECT_EQ(page.number, 4);
  EXPECT_EQ(textOf(page.lines[0]), "");
  int count = 4;
  while (reader.nextPage(&page)) ++count;
  EXPECT_EQ(count, 5002);
  // The call that returns false at the end leaves the last page's document in `page`.
  EXPECT_EQ(page.document.index, 5001);
  EXPECT_FALSE(reader.readFailed());
  EXPECT_TRUE(reader.takeProblems().empty());

  EXPECT_FALSE(reader.open(folder.systemPath() + "missing.tmp"));
  // A failed open leaves nothing of the former spool to read.
  EXPECT_FALSE(reader.nextPage(&page));
}

TEST(SpoolReaderTest, ReportsEachProblemWithItsLineAndGoesOn) {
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
    ReadSpool spool = readSpool({"PAGE 2 ", " 1 ,, 1 ", c.line, " 1 ,ok, 0 "});
    ASSERT_EQ(spool.problems.size(), 1u) << c.line;
    EXPECT_EQ(spool.problems[0].line, 3) << c.line;
    EXPECT_EQ(spool.problems[0].message, c.message) << c.line;
    ASSERT_EQ(spool.pages.back().lines[1].size(), 2u) << c.line;
    EXPECT_EQ(spool.pages.back().lines[1][1].byte, 'k') << c.line;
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
    ReadSpool spool = readSpool(p.spool);
    ASSERT_EQ(spool.problems.size(), 1u) << p.message;
    EXPECT_EQ(spool.problems[0].line, 3) << p.message;
    EXPECT_EQ(spool.problems[0].message, p.message);
  }
  // Blanks and empty pieces off the page lose nothing and are no problem.
  EXPECT_TRUE(readSpool({" 0 ,, 3 ", "PAGE 1 ", " 0 ,, 4 ", " 1 ,   , 0 "}).problems.empty());
}

// Whatever a spool line asks for, a page holds at most what a sheet holds; the rest is a
// problem on its line.
TEST(SpoolReaderTest, BoundsEveryQuantityByWhatASheetHolds) {
  const std::string far(300, 'x');
  struct Case {
    const char* name;
    std::vector<std::string> spool;  // the line at fault stands third
    std::string message;
    int lineCount;
    size_t line;           // a line of the page, 1-based,
    std::string expected;  // and its text
  };
  const Case cases[] = {
      {"page length",
       {"DEVICE", " 0 ,, 0 ", "PAGE 99999 ", " 0 ,, 199 ", " 1 ,last, 0 "},
       "page length 99999 is more than a sheet holds (200 lines)",
       200,
       200,
       "last"},
      {"column",
       {"PAGE 1 ", " 1 ,, 0 ", " 239 ,abc, 1 "},
       "text beyond column 240, the sheet's edge",
       1,
       1,
       std::string(238, ' ') + "ab"},
      {"text running past the edge",
       {"PAGE 1 ", " 1 ,, 0 ", " 1 ," + far + ", 1 "},
       "text beyond column 240, the sheet's edge",
       1,
       1,
       std::string(240, 'x')},
      {"column far right",
       {"PAGE 1 ", " 1 ,, 0 ", " 32000 ,abc, 1 "},
       "text beyond column 240, the sheet's edge",
       1,
       1,
       ""},
      {"pieces going on past the edge",
       {"PAGE 1 ", " 230 ,01234567890, 0 ", " 0 ,z, 1 "},
       "text beyond column 240, the sheet's edge",
       1,
       1,
       std::string(229, ' ') + "01234567890"},
      {"fill column",
       {"PAGE 1 ", " 1 ,, 0 ", "JUSN 99999 \\-\\", " 1 ,ab, 1 "},
       "fill column 99999 is beyond the sheet (240 columns)",
       1,
       1,
       "ab" + std::string(238, '-')},
      {"advance",
       {"PAGE 3 ", " 1 ,a, 0 ", " 0 ,b, 32000 ", " 0 ,,-199 ", " 1 ,c, 1 "},
       "line advance of 32000 is more than a sheet holds (200 lines)",
       3,
       2,
       "c"},
      {"line length",
       {"PAGE 1 ", " 1 ,, 0 ", " 1 ," + std::string(70000, 'y') + ", 0 ", " 1 ,ok, 1 "},
       "line of more than 65536 bytes: the rest of it is left out",
       1,
       1,
       "ok"},
  };
  for (const Case& c : cases) {
    ReadSpool spool = readSpool(c.spool);
    ASSERT_EQ(spool.problems.size(), 1u) << c.name;
    EXPECT_EQ(spool.problems[0].line, 3) << c.name;
    EXPECT_EQ(spool.problems[0].message, c.message) << c.name;
    ASSERT_EQ(spool.pages.size(), 1u) << c.name;
    ASSERT_EQ(spool.pages[0].lineCount, c.lineCount) << c.name;
    ASSERT_EQ(spool.pages[0].lines.size(), static_cast<size_t>(c.lineCount)) << c.name;
    EXPECT_EQ(textOf(spool.pages[0].lines[c.line - 1]), c.expected) << c.name;
    for (const auto& cells : spool.pages[0].lines) {
      // Checked on all lines of the page, as an overrun could show on another line than the one
      // compared.
      EXPECT_LE(cells.size(), static_cast<size_t>(kSheetColumns)) << c.name;
    }
  }
  // Blanks beyond the edge lose nothing; the fill reaches the edge and stops there.
  ReadSpool blanks = readSpool(
      {"PAGE 1 ", " 1 ," + std::string(250, ' ') + ", 0 ", "JUSN 241 \\=\\", " 240 ,, 1 "});
  EXPECT_TRUE(blanks.problems.empty());
  EXPECT_EQ(textOf(blanks.pages[0].lines[0]), std::string(239, ' ') + "=");

  // A SEND line too long still opens its document, or its pages would go to the one before.
  ReadSpool send = readSpool(
      {"SENDa@b,C:\\1,Carta", "PAGE 1 ", "SENDc@d,C:\\2," + std::string(70000, 'd'), "PAGE 1 "});
  ASSERT_EQ(send.problems.size(), 1u);
  EXPECT_EQ(send.problems[0].line, 3);
  ASSERT_EQ(send.pages.size(), 2u);
  EXPECT_EQ(send.pages[1].document.mailAddress, "c@d");
  EXPECT_EQ(send.pages[1].document.documentPath, "C:\\2");
  // What is left of the line after "SEND" (4 bytes) and "c@d,C:\2," (9 bytes) is description.
  EXPECT_EQ(send.pages[1].document.description.size(), kSpoolLineBytes - 4 - 9);
}

// Memory stays bounded between two pages, whatever lies between them.
TEST(SpoolReaderTest, HoldsBoundedProblemsAndWaitingDocumentsBetweenPages) {
  std::vector<std::string> lines = {"PAGE 1 "};
  for (int i = 0; i < 1500; ++i) lines.push_back("*?");
  lines.push_back("SENDfirst@x,1,1");
  for (size_t i = 0; i < SpoolReader::kWaitingDocuments + 2; ++i) lines.push_back("SENDa@b,2,2");
  lines.push_back("PAGE 1 ");
  ReadSpool spool = readSpool(lines);
  EXPECT_EQ(spool.pages.size(), 2u);
  // The oldest waiting documents are kept and later ones dropped. The last SEND line is not among
  // them, since the PAGE line after it gives it a page.
  EXPECT_EQ(spool.pagelessDocuments.size(), SpoolReader::kWaitingDocuments);
  EXPECT_EQ(spool.pagelessDocuments[0].mailAddress, "first@x");
  ASSERT_EQ(spool.problems.size(), SpoolReader::kProblemsHeld + 1);
  EXPECT_EQ(spool.problems[999].line, 1001);
  // The 500 more control lines and the two page-less documents that found no room, the last
  // one's SEND line on line 1759.
  EXPECT_EQ(spool.problems[1000].line, 1759);
  EXPECT_EQ(spool.problems[1000].message, "502 more problems up to this line are not listed");
}

// A number is an optional blank or "-", then digits, then at most one blank. Six digits are
// refused, though -32768, the lowest the writer can render, is read.
TEST(SpoolReaderTest, ReadsNumbersAsTheSpoolRendersThem) {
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
    // No case expects 99, so a parser that returns true without setting the value is caught. After
    // a failure the value is left unchecked.
    int value = 99;
    EXPECT_EQ(parseSpoolNumber(c.field, &value), c.ok) << '"' << c.field << '"';
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.field;
    }
  }
}

// The merge program's own writer and this reader must agree on every line kind.
TEST(SpoolReaderTest, ReadsWhatTheSpoolWriterWrites) {
  testing::TempFolder folder;
  SpoolWriter spool;
  spool.open(folder.systemPath() + "qorprint.tmp", "L1");
  spool.writeSend("a@b.cat,C:\\D\\1,Carta");
  spool.writePage(5);
  spool.writeComment("@");
  spool.writeComment("e");
  spool.writeText(0, "", 1);
  // The codes follow one another with no text between, so only the last, "N", is in force for the
  // texts below.
  for (std::string code : {"c", " r", "b", "x", "", "N 12 \\-\\", "N-3.7", "N"}) {
    writeJustification(spool, code);
  }
  spool.writeText(3, "a\tb,c", 0);
  spool.writeComment("b");
  spool.writeText(0, "d", -1);
  spool.writeText(-1, "xyz", 0);
  // A label sheet, then a page that is none: each page says which it is.
  spool.writePage(2);
  spool.writeComment("@e");
  spool.writePage(1);
  // Closing comes before the reader opens the file, as lines may still wait in the writer's
  // buffer.
  spool.close();

  SpoolReader reader;
  ASSERT_TRUE(reader.open(folder.systemPath() + "qorprint.tmp"));
  EXPECT_EQ(reader.device(), "L1");
  SpoolPage page;
  ASSERT_TRUE(reader.nextPage(&page));
  EXPECT_TRUE(reader.takeProblems().empty());
  EXPECT_EQ(page.document.mailAddress, "a@b.cat");
  EXPECT_EQ(page.lineCount, 5);
  EXPECT_EQ(textOf(page.lines[0]), "z");
  // The tab was blanked by the writer, and the comma inside the text is not taken for the one
  // before the advance.
  EXPECT_EQ(textOf(page.lines[1]), "  a b,cd");
  EXPECT_EQ(page.lines[1][6].attributes, 0);
  EXPECT_EQ(page.lines[1][7].attributes, kBold);
  // "*@" and "*e" on two lines do not make a label sheet; "*@e" on one line does.
  EXPECT_FALSE(page.labelSheet);
  ASSERT_TRUE(reader.nextPage(&page));
  EXPECT_TRUE(page.labelSheet);
  ASSERT_TRUE(reader.nextPage(&page));
  EXPECT_FALSE(page.labelSheet);
  EXPECT_FALSE(reader.nextPage(&page));
}

}  // namespace
}  // namespace qor
