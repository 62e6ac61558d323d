/*
 * Compares the plain text and the mail list as whole strings, so that a stray blank, line feed or
 * form feed fails a case. readSpool turns spool lines into pages and page-less documents, and
 * textOf and mailListOf feed them to a writer that renders into memory. No layout is set, so
 * nothing is left out for lying off the paper.
 */
#include "render/text_rendering.h"

#include <gtest/gtest.h>

#include "testing/test_spools.h"

namespace qor {
namespace {

using testing::readSpool;

std::string textOf(const testing::ReadSpool& spool, const Cp850ToUtf8& toUtf8) {
  std::string text;
  std::string error;
  TextWriter writer(toUtf8);
  EXPECT_TRUE(writer.beginMemory(&text, &error));
  for (const SpoolPage& page : spool.pages) writer.addPage(page);
  EXPECT_TRUE(writer.finish(&error));
  return text;
}

std::string mailListOf(const testing::ReadSpool& spool, const Cp850ToUtf8& toUtf8, int* mailed) {
  // Pages and page-less documents in spool order, as the reader gives them.
  std::string list;
  std::string error;
  MailListWriter writer(toUtf8);
  EXPECT_TRUE(writer.beginMemory(&list, &error));
  size_t pageless = 0;
  for (const SpoolPage& page : spool.pages) {
    // The pages and the page-less documents come in two lists; comparing the line of a SEND with
    // the line of the next PAGE merges them back into spool order.
    while (pageless < spool.pagelessDocuments.size() &&
           spool.pagelessDocuments[pageless].sendLine < page.pageLine) {
      writer.addPagelessDocument(spool.pagelessDocuments[pageless++]);
    }
    writer.addPage(page);
  }
  // Those whose SEND follows the last page.
  while (pageless < spool.pagelessDocuments.size()) {
    writer.addPagelessDocument(spool.pagelessDocuments[pageless++]);
  }
  // Must come before the count is read, as it writes the entry still held.
  EXPECT_TRUE(writer.finish(&error));
  *mailed = writer.mailedCount();
  return list;
}

struct RenderCase {
  const char* name;
  std::vector<std::string> spool;
  std::string text;
};

TEST(TextRenderingTest, PlacesPiecesAsThePrinterWould) {
  const RenderCase cases[] = {
      {"column, continuation and commas in the text",
       {"PAGE 3 ", " 5 ,abc, 0 ", " 0 ,def, 1 ", " 2 ,x,y,z, 1 "},
       "    abcdef\n x,y,z\n\n"},
      {"an advance returns to column 1; a negative one moves up and overwrites",
       {"PAGE 2 ", " 1 ,aaaa, 1 ", " 2 ,bb,-1 ", " 0 ,X, 0 "},
       "Xaaa\n bb\n"},
      {"N fills after its piece up to, not including, its column",
       {"PAGE 2 ", "JUSN 8 \\*\\", " 1 ,ab, 0 ", " 0 ,cd, 1 ", "JUSN 3 \\-\\", " 1 ,abcdef, 1 "},
       "ab*****cd\nabcdef\n"},
      {"a later JUS code, or N without a pattern, fills nothing",
       {"PAGE 2 ", "JUSN 9 \\-\\", "JUSE", " 1 ,ab, 1 ", "JUSN 9 ", " 1 ,cd, 1 "},
       "ab\ncd\n"},
      {"code page 850 becomes UTF-8 and control bytes blanks",
       {"PAGE 1 ", " 1 ,Fran\x87oise\x09\xff\x7f!\xc9\xcd\xbb, 1 "},
       "Fran\xc3\xa7oise   !\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\n"},
      {"bytes left of column 1 are lost, those beyond 96 kept",
       {"PAGE 1 ", "-2 ,abcd, 0 ", " 98 ,Z, 1 "},
       "d" + std::string(96, ' ') + "Z\n"},
      {"every page keeps its length; pages after the first begin with a form feed",
       {"DEVICEL1", "PAGE 2 ", " 1 ,one   , 1 ", "PAGE 1 ", " 1 ,two, 1 ", "PAGE 0 "},
       "one\n\n\ftwo\n\f"},
  };
  Cp850ToUtf8 toUtf8;
  ASSERT_TRUE(toUtf8.ready());
  for (const RenderCase& c : cases) {
    testing::ReadSpool spool = readSpool(c.spool);
    EXPECT_TRUE(spool.problems.empty()) << c.name;
    EXPECT_EQ(textOf(spool, toUtf8), c.text) << c.name;
  }
}

TEST(TextRenderingTest, MailListNamesTheAddressedDocumentsAndTheirPages) {
  // Pages are numbered through the whole spool: page 1 precedes any SEND, so the first document
  // has 2 and 3, the one without an address 4 and the next 5. The literal with byte 0x87 is split
  // because a hex escape would take the following a as one more digit.
  testing::ReadSpool spool = readSpool({
      "DEVICEL1",
      "PAGE 1 ",  // before any document
      "SENDanna@x.cat,C:\\DOCUMENT\\1,Carta, amb coma",
      "PAGE 1 ",
      "PAGE 1 ",
      "SEND ,C:\\DOCUMENT\\2,Sense correu",
      "PAGE 1 ",
      "SENDjordi@x.cat,C:\\DOCUMENT\\3,Fa\x87"
      "ana",
      "PAGE 1 ",
      "SENDpere@x.cat,C:\\DOCUMENT\\4,Cap p\xa0gina",
  });
  Cp850ToUtf8 toUtf8;
  int mailed = 0;
  EXPECT_EQ(mailListOf(spool, toUtf8, &mailed),
            "address\tdocument\tdescription\tpages\n"
            "anna@x.cat\tC:\\DOCUMENT\\1\tCarta, amb coma\t2-3\n"
            "jordi@x.cat\tC:\\DOCUMENT\\3\tFa\xc3\xa7"
            "ana\t5\n"
            "pere@x.cat\tC:\\DOCUMENT\\4\tCap p\xc3\xa1gina\t-\n");
  EXPECT_EQ(mailed, 3);
}

}  // namespace
}  // namespace qor
