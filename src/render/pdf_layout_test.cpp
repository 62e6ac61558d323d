/*
 * Measures where the characters of a spool land on paper. Two of the tests write real PDFs with
 * writePdf and read them back with wordsOf, which turns pdftotext's coordinates into millimetres,
 * so that a position can be worked out from origin, pitch and label sizes alone. The test between
 * them asks PageLayout directly and checks what PdfWriter reports as left out. All of them use the
 * fixture, which skips them when pdftotext is missing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>
#include <string>
#include <vector>

#include "merge/label_run.h"
#include "paper/label_stock.h"
#include "paper/page_layout.h"
#include "render/pdf_writer.h"
#include "settings/merge_options.h"
#include "testing/installation.h"
#include "testing/test_spools.h"

namespace qor {
namespace {

using testing::commandOutput;
using testing::readSpool;

// Points in a millimetre, about 2.835; a PDF coordinate divided by it is in millimetres.
constexpr double kMm = 72.0 / 25.4;

// CMake's find_program leaves a value ending in NOTFOUND for a program it does not find.
bool found(const char* tool) { return std::string(tool).find("NOTFOUND") == std::string::npos; }

// A word as poppler's pdftotext -bbox reads it from the PDF, in millimetres.
struct Word {
  int page = 0;  // 1-based
  std::string text;
  double xMin, yMin, xMax, yMax;
};

// Undoes the escapes of pdftotext's markup. &amp; comes last, so that "&amp;lt;" ends as the text
// "&lt;" and is not unescaped a second time into "<".
std::string unescape(std::string text) {
  const std::pair<const char*, const char*> entities[] = {
      {"&apos;", "'"}, {"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
  for (const auto& [entity, character] : entities) {
    // ++at steps over the character just put in, so that it is not searched again.
    for (size_t at = 0; (at = text.find(entity, at)) != std::string::npos; ++at) {
      text.replace(at, std::strlen(entity), character);
    }
  }
  return text;
}

// Walks the markup from one '<' to the next, counting page tags, so that each word takes the
// number of the page last opened. The words keep the order in which pdftotext lists them.
std::vector<Word> wordsOf(const std::string& pdfPath) {
  const std::string html = commandOutput(std::string(QOR_PDFTOTEXT) + " -bbox " + pdfPath + " -");
  std::vector<Word> words;
  int page = 0;
  // The 2 skips the =" after the name; an attribute that is not there gives -1.
  auto attribute = [](const std::string& tag, const char* name) {
    size_t at = tag.find(std::string(name) + "=\"");
    return at == std::string::npos ? -1 : std::atof(tag.c_str() + at + std::strlen(name) + 2) / kMm;
  };
  for (size_t at = 0; (at = html.find('<', at)) != std::string::npos; ++at) {
    if (html.compare(at, 6, "<page ") == 0) ++page;
    if (html.compare(at, 6, "<word ") != 0) continue;
    const size_t close = html.find('>', at);
    const size_t end = html.find("</word>", close);
    const std::string tag = html.substr(at, close - at);
    words.push_back({page, unescape(html.substr(close + 1, end - close - 1)), attribute(tag, "xMin"),
                     attribute(tag, "yMin"), attribute(tag, "xMax"), attribute(tag, "yMax")});
  }
  return words;
}

// The layout is set before beginFile, which creates the surface at the layout's paper size. The
// checks are EXPECT, since ASSERT cannot be used in a function that returns a value. Returns
// `path`, so that the call can stand inside wordsOf.
std::string writePdf(const std::vector<SpoolPage>& pages, const PageLayout& layout,
                     const std::string& path) {
  Cp850ToUtf8 toUtf8;
  PdfFontPool fonts;
  PdfWriter writer(toUtf8, fonts);
  writer.setLayout(layout);
  std::string error;
  EXPECT_TRUE(writer.beginFile(path, &error)) << error;
  for (const SpoolPage& page : pages) writer.addPage(page);
  EXPECT_TRUE(writer.finish(&error)) << error;
  return path;
}

class PageLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test's body from running.
    if (!found(QOR_PDFTOTEXT)) GTEST_SKIP() << "poppler-utils missing";
  }
  testing::TempFolder folder_;
};

// A character's cell is at the origin plus its column and line times the pitch, whatever the
// page's length; the offset moves every glyph by exactly itself.
TEST_F(PageLayoutTest, LettersLieOnTheDevicesGrid) {
  struct Case {
    double cpi, lpi;
    int pageLength;
  };
  const Case cases[] = {{10, 6, 66}, {12, 6, 30}, {10, 8, 88}, {12, 8, 72}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cpi) + " cpi, " + std::to_string(c.lpi) + " lpi");
    PageSetup setup;
    setup.cpi = c.cpi;
    setup.lpi = c.lpi;
    setup.originX = 10;
    setup.originY = 12;
    testing::ReadSpool spool = readSpool({"PAGE " + std::to_string(c.pageLength) + " ",
                                          " 1 ,A1, 1 ", " 0 ,, 20 ", " 41 ,Q41, 0 ", " 70 ,W70, 1 "});
    ASSERT_TRUE(spool.problems.empty());
    std::vector<Word> plain = wordsOf(writePdf(spool.pages, PageLayout(setup),
                                               folder_.path() + "plain.pdf"));
    // Only the offset changes between the two PDFs, so any difference in position comes from it.
    setup.offsetX = 1.5;
    setup.offsetY = -2.25;
    std::vector<Word> moved = wordsOf(writePdf(spool.pages, PageLayout(setup),
                                               folder_.path() + "moved.pdf"));
    ASSERT_EQ(plain.size(), 3u);
    ASSERT_EQ(moved.size(), 3u);
    // The pitch in millimetres: 10 cpi gives 2.54 a column, 6 lpi about 4.23 a line.
    const double column = 25.4 / c.cpi;
    const double line = 25.4 / c.lpi;
    struct Expected {
      const char* text;
      int line, column;
    };
    // Lines and columns count from 1 here. At 10 cpi and 6 lpi Q41 starts at 10 + 40 * 2.54 =
    // 111.6 mm, and its middle is at 12 + 21.5 * 4.233 = 103.0 mm.
    const Expected expected[] = {{"A1", 1, 1}, {"Q41", 22, 41}, {"W70", 22, 70}};
    for (size_t i = 0; i < 3; ++i) {
      const Word& w = plain[i];
      EXPECT_EQ(w.text, expected[i].text);
      EXPECT_NEAR(w.xMin, 10 + (expected[i].column - 1) * column, 0.3) << w.text;
      EXPECT_NEAR(w.xMax - w.xMin, std::strlen(expected[i].text) * column, 0.3) << w.text;
      // The glyphs' box is centred in the line's cell.
      EXPECT_NEAR((w.yMin + w.yMax) / 2, 12 + (expected[i].line - 0.5) * line, 0.3) << w.text;
      EXPECT_NEAR(moved[i].xMin - w.xMin, 1.5, 0.01) << w.text;
      EXPECT_NEAR(moved[i].yMin - w.yMin, -2.25, 0.01) << w.text;
    }
  }
}

// place takes line and column from 0 and wants the whole cell on the paper. 102 columns end at
// 12.7 + 102 * 1.924 = 209.0 mm, within 210, and a 103rd would end at 210.9.
TEST_F(PageLayoutTest, LeavesOutWhatFallsOffThePaperAndSaysWhatWouldFit) {
  PageSetup setup;  // A4, 13.2 cpi, 6 lpi from 12.7 mm; 8.8 mm
  const PageLayout defaults(setup);
  double x, top;
  EXPECT_TRUE(defaults.place(0, 95, &x, &top));   // 96 columns fit A4
  EXPECT_TRUE(defaults.place(65, 0, &x, &top));   // and 66 lines
  EXPECT_FALSE(defaults.place(68, 0, &x, &top));  // 288.2 mm of 6 lpi hold 68
  EXPECT_FALSE(defaults.place(0, 103, &x, &top));

  testing::ReadSpool spool = readSpool({"PAGE 72 ", " 1 ,first, 1 ", " 0 ,, 70 ", " 100 ,beyond, 1 "});
  Cp850ToUtf8 toUtf8;
  PdfFontPool fonts;
  PdfWriter writer(toUtf8, fonts);
  std::string pdf, error;
  ASSERT_TRUE(writer.beginMemory(&pdf, &error));
  writer.addPage(spool.pages[0]);
  ASSERT_TRUE(writer.finish(&error));
  EXPECT_EQ(writer.overflow().cells, 6);
  EXPECT_EQ(writer.overflow().line, 72);
  EXPECT_EQ(writer.overflow().column, 105);
  EXPECT_EQ(defaults.describe(writer.overflow(), "L1"),
            "6 character(s) were left out, the first on page 1: the pages reach line 72 and "
            "column 105, and 210 x 297 mm paper (A4) holds 68 lines and 102 columns at LPI=6, "
            "CPI=13.2 from Origen=12.7 8.8; set CPI=13.6 and LPI=6.4 in [Pagina L1] of "
            "QORPRINT.INI (or shorten the template's lines or page)");
  // The pitches the message proposes must be enough: 105 columns at 13.6 cpi end at 208.8 mm of
  // 210, and 72 lines at 6.4 lpi at 294.6 mm of 297.
  setup.cpi = 13.6;
  setup.lpi = 6.4;
  LayoutOverflow none;
  // account counts without drawing; the function passed tells it which cells are blank.
  PageLayout(setup).account(1, spool.pages[0].lines, [](const SpoolCell& c) { return c.byte == ' '; },
                            &none);
  EXPECT_EQ(none.cells, 0);
}

// An unknown name fails the test but does not stop it: the caller goes on with a default
// LabelStock.
LabelStock stockNamed(const std::string& name) {
  for (const LabelStock& stock : shippedLabelStocks()) {
    if (stock.name == name) return stock;
  }
  ADD_FAILURE() << name;
  return LabelStock();
}

// The demo's labels, written by the label run, printed onto three stocks: every word of the
// spool's label (r, c) lies inside the stock's label (r, c), within its padding, on every sheet.
TEST_F(PageLayoutTest, EveryLabelOfTheDemoLiesInsideItsLabelOfTheStock) {
  struct Case {
    const char* stock;
    int rows, columns, lines, characters;
  };
  const Case cases[] = {{"A4-3x8", 8, 3, 8, 30}, {"A4-2x7", 7, 2, 8, 40}, {"Letter-3x10", 10, 3, 5, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stock);
    // A work folder for each stock, so that no run reads the settings or the spool of another.
    const std::string work = folder_.path() + c.stock + "/";
    // MarSup=2 and MarEsq=3 come back as the last two numbers of `grid` and as the 2 and 3 taken
    // off lines and columns below; they must change together.
    testing::writeFile(work + "QorMerge.ini",
                       "[MailMerge]\r\nOpcio=E\r\nMaxCop=1\r\nPriEti=2\r\nMarSup=2\r\nMarEsq=3\r\n"
                       "PagFil=" + std::to_string(c.rows) + "\r\nPagCol=" +
                           std::to_string(c.columns) + "\r\nEtiLin=" + std::to_string(c.lines) +
                           "\r\nEtiCar=" + std::to_string(c.characters) + "\r\nMerge=" +
                           QOR_SOURCE_DIR + "/examples/demo/data/ETIQUETES.TXT\r\n");
    SessionEnvironment session;
    session.workFolder = work;
    session.Sortida = "P";
    session.Idioma = "CAT";
    const MergeOptions options = readMergeOptions(work);
    RunResult result = runLabels(session, options);
    // Over 20 labels are more than the 14 of an A4-2x7 sheet, so that at least one stock needs a
    // second sheet.
    ASSERT_GT(result.labels, 20);
    testing::ReadSpool spool = testing::readSpoolBytes(testing::readFile(work + "qorprint.tmp"));
    ASSERT_TRUE(spool.problems.empty());

    const LabelStock stock = stockNamed(c.stock);
    const LabelGrid grid{c.rows, c.columns, c.lines, c.characters, 2, 3};
    PageSetup setup;
    setup.stock = c.stock;
    const PageLayout layout(setup, stock, grid);
    ASSERT_TRUE(layout.problems().empty());
    std::vector<Word> words = wordsOf(writePdf(spool.pages, layout, work + "labels.pdf"));

    // The words of each label of each sheet, as the spool has them.
    Cp850ToUtf8 toUtf8;
    // The key is page, label row and label column, the last two from 0. The list keeps a word as
    // often as the label has it.
    std::map<std::tuple<int, int, int>, std::vector<std::string>> expected;
    for (const SpoolPage& page : spool.pages) {
      for (int l = 0; l < static_cast<int>(page.lines.size()); ++l) {
        // With 8 lines a label, line index 17 is in row (17 - 2) / 8 = 1. Indexes 0 and 1 also
        // give row 0, as the division cuts towards zero; the ASSERT_GE below catches a word there.
        const int row = (l - 2) / c.lines;
        std::string text;
        for (int k = 0; k < c.columns; ++k) {
          std::string piece;
          for (int j = 0; j < c.characters; ++j) {
            // Cells past the end of a short line count as blanks. The piece stays in spool bytes,
            // one a column, until its words are cut out and converted to UTF-8.
            const size_t column = 3 + k * c.characters + j;
            piece += column < page.lines[l].size() ? page.lines[l][column].byte : ' ';
          }
          for (size_t at = 0; (at = piece.find_first_not_of(' ', at)) != std::string::npos;) {
            // The last word of a piece may have no blank after it; find then gives npos, and min
            // brings it back to the piece's end.
            const size_t end = std::min(piece.find(' ', at), piece.size());
            ASSERT_GE(l, 2);
            expected[{page.number, row, k}].push_back(toUtf8.convert(piece.substr(at, end - at)));
            at = end;
          }
        }
      }
    }
    size_t wordsSeen = 0;
    for (const Word& w : words) {
      const double middleX = (w.xMin + w.xMax) / 2;
      const double middleY = (w.yMin + w.yMax) / 2;
      // The word's middle picks the label, so that a word that strays over an edge is still
      // measured against its own label and fails there.
      const int k = static_cast<int>((middleX - stock.left) / stock.pitchX);
      const int r = static_cast<int>((middleY - stock.top) / stock.pitchY);
      SCOPED_TRACE("page " + std::to_string(w.page) + " word " + w.text);
      // The padding is taken off on both sides, hence the 2 * padding in the right and lower
      // limits.
      const double left = stock.left + k * stock.pitchX + stock.padding;
      const double top = stock.top + r * stock.pitchY + stock.padding;
      EXPECT_GE(w.xMin, left - 0.01);
      EXPECT_LE(w.xMax, left + stock.width - 2 * stock.padding + 0.01);
      EXPECT_GE(w.yMin, top - 0.3);
      EXPECT_LE(w.yMax, top + stock.height - 2 * stock.padding + 0.3);
      // Each word of the label once: taken from its list as it is found.
      std::vector<std::string>& label = expected[{w.page, r, k}];
      auto match = std::find(label.begin(), label.end(), w.text);
      ASSERT_NE(match, label.end());
      label.erase(match);
      ++wordsSeen;
    }
    // What is left in a list is a word the PDF lacks. front() is evaluated only when the
    // expectation fails, so it is not called on an empty list.
    for (const auto& [label, left] : expected) {
      EXPECT_TRUE(left.empty()) << "page " << std::get<0>(label) << " label " << std::get<1>(label)
                                << "," << std::get<2>(label) << ": " << left.front();
    }
    // Keeps the test from passing on PDFs in which hardly a word was read.
    EXPECT_GT(wordsSeen, 50u);
  }
}

}  // namespace
}  // namespace qor
