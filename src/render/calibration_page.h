#ifndef QOR_RENDER_CALIBRATION_PAGE_H_
#define QOR_RENDER_CALIBRATION_PAGE_H_

#include <string>

#include "paper/page_layout.h"
#include "render/pdf_fonts.h"

namespace qor {

// The fonts the calibration page is drawn in, borrowed as every PDF writer borrows its own: the
// words in a proportional family, the column digits in the monospaced one of the grid. Made on
// one thread before the page is written.
struct CalibrationFonts {
  PdfFontPool text{"DejaVu Sans"};
  PdfFontPool digits;
};

// The page that tells how a device's printer misplaces what it prints: rulers in millimetres
// along the top and left edges, a cross at the grid's origin (column 1 of line 1) with the
// grid's outline and a line of column numbers, and on a label device the outline of every label
// of its stock with a cross at each label's padding corner, where its text begins. Everything
// is drawn as the device prints, the calibration offset included, so a page held against a
// sheet of labels or measured with a ruler shows what is left to correct.
//
// Written as a one-page PDF to `path` (a system path) through a temporary file renamed into
// place; false, with the reason in `error`, when it cannot be.
bool writeCalibrationPage(const PageLayout& layout, const std::string& device,
                          const std::string& path, CalibrationFonts& fonts, std::string* error);

}  // namespace qor

#endif  // QOR_RENDER_CALIBRATION_PAGE_H_
