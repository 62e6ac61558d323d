#include "check/page_check.h"

#include <gtest/gtest.h>

#include <string>

#include "spool/spool_writer.h"
#include "testing/installation.h"

namespace qor {
namespace {

// The pages of a spool shared out among readers give what one reader gives: the cells off the
// paper, the first page they are on, the lines and columns it would take. The spool has pages of
// every kind a range may begin or end at: fills waiting for their text, pages of length 0 (a
// justification then comes before a PAGE line, where no range may begin), lines off the paper's
// right edge and pages longer than the paper.
TEST(PageCheckTest, PagesSharedOutAmongReadersAreAccountedAsByOne) {
  testing::TempFolder folder;
  const std::string path = folder.path() + "qorprint.tmp";
  SpoolWriter spool;
  ASSERT_TRUE(spool.open(path, "LPT1"));
  for (int page = 1; page <= 400; ++page) {
    spool.writeSend("a@b.cat,DOCUMENT\\NOM\\X,Carta");
    const bool tall = page > 200 && page % 50 == 0;
    spool.writePage(page % 37 == 0 ? 0 : tall ? 90 : 66);
    spool.writeComment("@");
    for (int line = 0; line < (tall ? 85 : 20); ++line) {
      if (line % 3 == 0) spool.writeJustificationLine("N 100 \\.\\");
      const int width = page > 200 && page % 23 == 0 && line == 5 ? 140 : 40 + line;
      spool.writeText(static_cast<int16_t>(1 + line % 4), std::string(width, 'x'), 1);
    }
  }
  ASSERT_TRUE(spool.close());

  const PageLayout layout;  // A4 at 13.2 characters and 6 lines an inch
  LayoutOverflow one;
  ASSERT_TRUE(accountSpoolPages(layout, path, 1, &one));
  EXPECT_GT(one.cells, 0);
  // The first wide line, in a later range (pages of length 0 start a page at every line).
  EXPECT_GT(one.firstPage, 200);
  for (unsigned threads : {2u, 3u, 7u, 16u}) {
    SCOPED_TRACE(threads);
    LayoutOverflow shared;
    ASSERT_TRUE(accountSpoolPages(layout, path, threads, &shared));
    EXPECT_EQ(shared.cells, one.cells);
    EXPECT_EQ(shared.firstPage, one.firstPage);
    EXPECT_EQ(shared.line, one.line);
    EXPECT_EQ(shared.column, one.column);
  }
  LayoutOverflow none;
  EXPECT_FALSE(accountSpoolPages(layout, folder.path() + "missing.tmp", 4, &none));
}

}  // namespace
}  // namespace qor
