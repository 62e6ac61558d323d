/*
 * Checks the calibration page by its printed look: the PDF is written, turned into a grey image by
 * pdftoppm and probed at positions in millimetres. Raster reads the image and gives the darkest
 * pixel near a point, so a stroke shows as a low value and blank paper as a high one. The expected
 * positions are worked out here from the label stock and the offset, apart from the drawing code.
 */
#include "render/calibration_page.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "paper/label_stock.h"
#include "testing/installation.h"

namespace qor {
namespace {

using testing::commandOutput;

// pdftoppm comes with pdftotext in poppler's tools.
std::string pdftoppm() {
  // Keeps the folder and swaps the file name, /usr/bin/pdftotext giving /usr/bin/pdftoppm. CMake
  // marks a program it did not find with NOTFOUND; the result is then empty and the test is
  // skipped.
  std::string tool = QOR_PDFTOTEXT;
  const size_t slash = tool.rfind('/');
  return tool.find("NOTFOUND") != std::string::npos || slash == std::string::npos
             ? ""
             : tool.substr(0, slash + 1) + "pdftoppm";
}

// A page rasterised by poppler, in grey levels, looked at in millimetres.
class Raster {
 public:
  static constexpr int kDpi = 200;
  bool read(const std::string& pgm) {
    // "P5\n<width> <height>\n255\n" and a byte a pixel.
    int width = 0, height = 0, most = 0, consumed = 0;
    // %n is not counted as a conversion, so 3 is a full match.
    if (std::sscanf(pgm.c_str(), "P5 %d %d %d%n", &width, &height, &most, &consumed) != 3) {
      return false;
    }
    width_ = width;
    height_ = height;
    // The one character added is the newline between the last number and the pixels.
    pixels_ = pgm.substr(static_cast<size_t>(consumed) + 1);
    return pixels_.size() >= static_cast<size_t>(width) * height;
  }
  // The darkest pixel within `reach` mm of the point.
  int darkest(double xMm, double yMm, double reach = 0.3) const {
    int dark = 255;
    // At 200 dpi a millimetre is about 7.87 pixels, so a point at 10 mm with the default reach
    // takes in pixels 76 to 81. A point wholly off the page reads as 255, like blank paper.
    const double scale = kDpi / 25.4;
    for (int y = static_cast<int>((yMm - reach) * scale); y <= (yMm + reach) * scale; ++y) {
      for (int x = static_cast<int>((xMm - reach) * scale); x <= (xMm + reach) * scale; ++x) {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) continue;
        // Without unsigned char, white would count as -1 where char is signed.
        dark = std::min(dark, static_cast<int>(static_cast<unsigned char>(pixels_[y * width_ + x])));
      }
    }
    return dark;
  }

 private:
  int width_ = 0, height_ = 0;
  std::string pixels_;
};

// The outlines lie where the stock says, moved by the device's offset, and the gaps between
// labels stay blank.
TEST(CalibrationPageTest, OutlinesLieWhereTheStockSays) {
  if (pdftoppm().empty()) GTEST_SKIP() << "poppler-utils missing";
  testing::TempFolder folder;
  // Shared by both passes, so the second borrows the sets the first gave back.
  CalibrationFonts fonts;
  LabelStock stock;
  for (const LabelStock& s : shippedLabelStocks()) {
    if (s.name == "Letter-3x10") stock = s;
  }
  // The second offset differs in size and sign between the axes, so a swapped or reversed axis
  // would show.
  for (const auto& [dx, dy] : {std::pair{0.0, 0.0}, std::pair{2.0, -1.5}}) {
    SCOPED_TRACE("offset " + std::to_string(dx) + " " + std::to_string(dy));
    PageSetup setup;
    setup.stock = stock.name;
    setup.offsetX = dx;
    setup.offsetY = dy;
    const PageLayout layout(setup, stock, LabelGrid{10, 3, 5, 30, 0, 0});
    const std::string pdf = folder.path() + "calibration.pdf";
    std::string error;
    ASSERT_TRUE(writeCalibrationPage(layout, "L1", pdf, fonts, &error)) << error;
    EXPECT_NE(commandOutput(std::string(QOR_PDFTOTEXT) + " " + pdf + " -")
                  .find("qorprint calibration page, device L1"),
              std::string::npos);
    // pdftoppm adds the page number and the extension to the name, hence page-1.pgm.
    commandOutput(pdftoppm() + " -gray -r " + std::to_string(Raster::kDpi) + " " + pdf + " " +
                  folder.path() + "page");
    Raster raster;
    ASSERT_TRUE(raster.read(testing::readFile(folder.path() + "page-1.pgm")));
    for (int r = 0; r < stock.rows; ++r) {
      for (int c = 0; c < stock.columns; ++c) {
        const double left = stock.left + c * stock.pitchX + dx;
        const double top = stock.top + r * stock.pitchY + dy;
        const double right = left + stock.width;
        const double bottom = top + stock.height;
        SCOPED_TRACE("label " + std::to_string(r) + "," + std::to_string(c));
        // A 0.2 mm stroke is about 1.6 pixels wide, so wherever it falls some pixel is at least
        // three quarters covered, well below 128.
        EXPECT_LT(raster.darkest(left, top + stock.height / 2), 128);
        EXPECT_LT(raster.darkest(right, top + stock.height / 2), 128);
        EXPECT_LT(raster.darkest(left + stock.width / 3, top), 128);
        EXPECT_LT(raster.darkest(left + stock.width / 3, bottom), 128);
        // The cross at the padding corner.
        EXPECT_LT(raster.darkest(left + stock.padding + 1, top + stock.padding), 128);
        // The arms are 1.5 mm long, so a point 1 mm along is still on the stroke.
        EXPECT_LT(raster.darkest(left + stock.padding, top + stock.padding + 1), 128);
        // The page's lines of text run across the gaps in the middle rows, so only the first and
        // last rows are checked. The last column has no gap to its right.
        if (c + 1 < stock.columns && (r == 0 || r + 1 == stock.rows)) {
          EXPECT_GT(raster.darkest((right + left + stock.pitchX) / 2, top + stock.height / 2, 0.5),
                    200);
        }
      }
    }
  }
}

}  // namespace
}  // namespace qor
