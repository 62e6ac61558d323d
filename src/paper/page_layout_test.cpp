/*
 * Checks the messages a label layout records when its grid asks more than the stock can take. Each
 * case builds a layout on the same shipped sheet and compares the whole list of problems, wording
 * and order included.
 */
#include "paper/page_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "paper/label_stock.h"

namespace qor {
namespace {

LabelStock stockNamed(const std::string& name) {
  for (const LabelStock& stock : shippedLabelStocks()) {
    if (stock.name == name) return stock;
  }
  // ADD_FAILURE marks the test as failed but lets it run on, so a value must still be returned.
  ADD_FAILURE() << name;
  return LabelStock();
}

TEST(PageLayoutLabelsTest, SaysWhichLabelSettingsTheStockCannotTake) {
  const LabelStock stock = stockNamed("A4-3x8");  // 70 x 37.125, 4 mm padding
  PageSetup setup;
  setup.stock = stock.name;
  struct Case {
    LabelGrid grid;
    std::vector<std::string> said;
  };
  // The grid numbers are rows, columns, lines, characters, top lines and left columns; an empty
  // list means that everything fits. For 14 lines, 29.125 mm at the finest 2.117 mm a line holds
  // 13.76, hence the advice of 13.
  const Case cases[] = {
      {{8, 3, 8, 30, 2, 3}, {}},
      // The 4th column of 32 characters that a 96-column page cannot show.
      {{8, 4, 8, 32, 0, 0},
       {"PagCol 4 of QorMerge.ini puts 4 labels across, but the stock A4-3x8 has 3: the labels "
        "beyond are not printed; set PagCol=3, or name a stock of 4 labels across"}},
      {{9, 3, 14, 30, 0, 0},
       {"PagFil 9 of QorMerge.ini puts 9 rows on a sheet, but the stock A4-3x8 has 8: the rows "
        "beyond are not printed; set PagFil=8, or name a stock of 9 rows",
        "EtiLin 14 of QorMerge.ini: that many lines do not fit the 29.125 mm inside a label of "
        "A4-3x8 (its size less 4 mm of padding each side) at a readable size (12 lines an inch at "
        "most); the lines below are not printed: set EtiLin=13 or less"}},
      {{8, 3, 8, 50, 0, 0},
       {"EtiCar 50 of QorMerge.ini: that many characters do not fit the 62 mm inside a label of "
        "A4-3x8 (its size less 4 mm of padding each side) at a readable size (20 characters an "
        "inch at most); the rest of each label line is not printed: set EtiCar=48 or less"}},
  };
  for (const Case& c : cases) {
    PageLayout layout(setup, stock, c.grid);
    // The case with two faults also pins their order: labels the stock lacks come before text that
    // does not fit.
    EXPECT_EQ(layout.problems(), c.said);
  }
}

}  // namespace
}  // namespace qor
