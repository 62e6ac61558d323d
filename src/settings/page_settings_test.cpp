/*
 * Exercises number and paper parsing directly, then page and label sections through profiles
 * written to a temporary folder. The readers append to the problem list they are given, so the
 * tests check or clear it between reads. Expected line numbers count the lines of the profile text
 * each test writes.
 */
#include "settings/page_settings.h"

#include <gtest/gtest.h>

#include "testing/installation.h"

namespace qor {
namespace {

TEST(PageSettingsTest, ReadsNumbersAsInstallationsWriteThem) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  // Comma and point both work as decimal marks. The refusals include empty text, a trailing unit,
  // a second sign and an exponent.
  const Case cases[] = {
      {"12", true, 12},    {" 1,5 ", true, 1.5}, {"-1,5", true, -1.5}, {"+0.25", true, 0.25},
      {"37.125", true, 37.125}, {"", false, 0}, {"1,5mm", false, 0},  {"1;5", false, 0},
      {"abc", false, 0},   {"+-1", false, 0},   {"1e3", false, 0},
  };
  for (const Case& c : cases) {
    double value = -99;
    EXPECT_EQ(parseDecimal(c.text, &value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
  }
  double w = 0, h = 0;
  EXPECT_TRUE(parsePaper("letter", &w, &h));
  EXPECT_DOUBLE_EQ(w, 215.9);
  EXPECT_TRUE(parsePaper("210x297", &w, &h));
  // A decimal comma, a capital X and blanks around it are accepted together.
  EXPECT_TRUE(parsePaper("241,3 X 279,4", &w, &h));
  EXPECT_DOUBLE_EQ(w, 241.3);
  EXPECT_DOUBLE_EQ(h, 279.4);
  EXPECT_FALSE(parsePaper("A5", &w, &h));
  // Well formed, but under the 50 mm minimum side.
  EXPECT_FALSE(parsePaper("10x10", &w, &h));
}

TEST(PageSettingsTest, ReadsADevicesSectionAndKeepsTheDefaultsOfWhatItCannotRead) {
  testing::TempFolder work;
  const std::string ini = work.path() + "QORPRINT.INI";
  testing::writeFile(ini,
                     "[Opcions]\r\nCorreu=N\r\n"
                     "[Pagina L1]\r\n"
                     "Paper=Letter\r\n"
                     "CPI=12\r\n"
                     "LPI=8\r\n"
                     "Origen=10 12,5\r\n"
                     "Desplacament=0,5  -1,5\r\n"
                     "Etiquetes= A4-3x8 \r\n"
                     "[Pagina L2]\r\n"
                     "Paper=A5\r\n"
                     "CPI=0\r\n"
                     "LPI=\r\n"
                     "Origen=10;12\r\n"
                     "Desplacament=1 x\r\n");
  std::vector<SettingProblem> problems;
  PageSetup l1 = readPageSetup(ini, "L1", &problems);
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(l1.paper, "Letter");
  EXPECT_DOUBLE_EQ(l1.paperWidth, 215.9);
  EXPECT_DOUBLE_EQ(l1.cpi, 12);
  EXPECT_DOUBLE_EQ(l1.lpi, 8);
  EXPECT_DOUBLE_EQ(l1.originX, 10);
  EXPECT_DOUBLE_EQ(l1.originY, 12.5);
  // Two blanks between the numbers count as one separator, and this pair, unlike Origen, may be
  // negative.
  EXPECT_DOUBLE_EQ(l1.offsetX, 0.5);
  EXPECT_DOUBLE_EQ(l1.offsetY, -1.5);
  EXPECT_EQ(l1.stock, "A4-3x8");

  PageSetup l2 = readPageSetup(ini, "L2", &problems);
  const PageSetup defaults;
  EXPECT_EQ(l2.paper, defaults.paper);
  EXPECT_DOUBLE_EQ(l2.cpi, defaults.cpi);
  EXPECT_DOUBLE_EQ(l2.lpi, defaults.lpi);
  EXPECT_DOUBLE_EQ(l2.originX, defaults.originX);
  // The 1 of "1 x" is a valid number, yet it is dropped with its bad partner.
  EXPECT_DOUBLE_EQ(l2.offsetX, 0);
  // One problem for each of the five keys of L2, in the order they are read, which here is also
  // the order of their lines, 11 to 15. Asserted first because the checks below index the vector.
  ASSERT_EQ(problems.size(), 5u);
  EXPECT_EQ(problems[0].line, 11);
  EXPECT_NE(problems[0].message.find("[Pagina L2] Paper \"A5\" is no paper"), std::string::npos);
  EXPECT_EQ(problems[2].line, 13);
  EXPECT_NE(problems[2].message.find("LPI is empty"), std::string::npos);
  // The profile's comment character hides the second number: said, with what to write.
  EXPECT_EQ(problems[3].line, 14);
  EXPECT_NE(problems[3].message.find("\"10\" is one number where two are wanted"),
            std::string::npos)
      << problems[3].message;
  EXPECT_NE(problems[3].message.find("Origen=10 12"), std::string::npos);

  problems.clear();
  // The profile has no [Pagina P] section, which means defaults and no complaint.
  PageSetup screen = readPageSetup(ini, "P", &problems);
  EXPECT_TRUE(problems.empty());
  EXPECT_DOUBLE_EQ(screen.cpi, defaults.cpi);
  EXPECT_EQ(screen.stock, "");
}

TEST(PageSettingsTest, ReadsAnInstallationsLabelStock) {
  testing::TempFolder work;
  const std::string ini = work.path() + "QORPRINT.INI";
  testing::writeFile(ini,
                     "[Etiquetes Casa]\r\n"
                     "Columnes=3\r\nFiles=8\r\nAmple=70\r\nAlt=37,125\r\n"
                     "MargeEsq=0\r\nMargeSup=0\r\nFarciment=2,5\r\n"
                     "[Etiquetes Mala]\r\n"
                     "Columnes=2,5\r\nFiles=8\r\nAmple=-70\r\nAlt=37\r\n");
  std::vector<SettingProblem> problems;
  LabelStock stock;
  // Section names match in any case: casa finds [Etiquetes Casa].
  ASSERT_TRUE(readLabelStock(ini, "casa", &stock, &problems));
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(stock.columns, 3);
  EXPECT_EQ(stock.rows, 8);
  EXPECT_DOUBLE_EQ(stock.height, 37.125);
  EXPECT_DOUBLE_EQ(stock.pitchX, 70);  // no PasH: the label's own width
  EXPECT_DOUBLE_EQ(stock.pitchY, 37.125);
  EXPECT_DOUBLE_EQ(stock.padding, 2.5);
  EXPECT_EQ(stock.paper, "A4");

  // An unknown stock returns false with nothing reported, unlike the faulty one below.
  EXPECT_FALSE(readLabelStock(ini, "Altra", &stock, &problems));
  EXPECT_TRUE(problems.empty());
  EXPECT_FALSE(readLabelStock(ini, "Mala", &stock, &problems));
  // Ample=-70 is reported while the keys are read; the fraction in Columnes=2,5 is noticed only
  // after them, so Ample comes first although it stands two lines lower. The width left at 0 adds
  // a third problem.
  ASSERT_GE(problems.size(), 2u);
  EXPECT_EQ(problems[0].line, 12);
  EXPECT_NE(problems[0].message.find("Ample \"-70\""), std::string::npos) << problems[0].message;
}

}  // namespace
}  // namespace qor
