/*
 * Checks the shipped stock table against the geometry of its paper, and the order in which
 * findLabelStock looks a name up. The lookup test writes a profile into a temporary folder and
 * asks for a name defined there, one that is only shipped and one that is neither.
 */
#include "paper/label_stock.h"

#include <gtest/gtest.h>

#include "testing/installation.h"

namespace qor {
namespace {

// The shipped table is data: every stock's labels lie on its paper, side by side without
// overlapping, with room inside their padding.
TEST(LabelStockTest, EveryShippedStockFitsItsPaper) {
  // In millimetres: ten rows of 29.7 fill 297 exactly, and binary rounding must not fail them.
  constexpr double kSlack = 0.01;
  for (const LabelStock& s : shippedLabelStocks()) {
    SCOPED_TRACE(s.name);
    double w = 0, h = 0;
    ASSERT_TRUE(parsePaper(s.paper, &w, &h));
    EXPECT_DOUBLE_EQ(w, s.paperWidth);
    EXPECT_DOUBLE_EQ(h, s.paperHeight);
    EXPECT_GE(s.columns, 1);
    EXPECT_GE(s.rows, 1);
    EXPECT_GE(s.left, 0);
    EXPECT_GE(s.top, 0);
    EXPECT_GE(s.pitchX + kSlack, s.width);
    EXPECT_GE(s.pitchY + kSlack, s.height);
    // The last label starts columns - 1 pitches after the first. For Letter-3x10 that is 0.1875 +
    // 2 * 2.75 + 2.625 = 8.3125 inches of 8.5.
    EXPECT_LE(s.left + (s.columns - 1) * s.pitchX + s.width, s.paperWidth + kSlack);
    EXPECT_LE(s.top + (s.rows - 1) * s.pitchY + s.height, s.paperHeight + kSlack);
    EXPECT_GT(s.width - 2 * s.padding, 20);
    EXPECT_GT(s.height - 2 * s.padding, 15);
  }
}

TEST(LabelStockTest, FindsTheInstallationsOwnStockBeforeTheShippedOne) {
  testing::TempFolder work;
  const std::string ini = work.path() + "QORPRINT.INI";
  // The section reuses a shipped name but is 64 mm wide instead of 70, so the width tells which of
  // the two was found.
  testing::writeFile(ini, "[Etiquetes A4-3x8]\r\nColumnes=3\r\nFiles=8\r\nAmple=64\r\nAlt=33,9\r\n"
                          "MargeEsq=7,2\r\nMargeSup=12,9\r\nPasH=66\r\nPasV=33,9\r\n");
  std::vector<SettingProblem> problems;
  LabelStock stock;
  ASSERT_TRUE(findLabelStock(ini, "a4-3x8", &stock, &problems));
  EXPECT_DOUBLE_EQ(stock.width, 64);
  ASSERT_TRUE(findLabelStock(ini, "Letter-2x10", &stock, &problems));
  EXPECT_EQ(stock.name, "Letter-2x10");
  // Falling through to a shipped stock must not leave a complaint about the section the profile
  // lacks.
  EXPECT_TRUE(problems.empty());
  EXPECT_FALSE(findLabelStock(ini, "A4-5x13", &stock, &problems));
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].message.find("no label stock is named \"A4-5x13\": name one of A4-3x7, "),
            std::string::npos)
      << problems[0].message;
}

}  // namespace
}  // namespace qor
