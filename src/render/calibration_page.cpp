/*
 * Draws one PDF page with cairo and streams it into a RenderTarget, to show where a printer really
 * puts its marks. writeCalibrationPage borrows two font sets, opens the target and hands a cairo
 * context to Drawing, which sets the offset and the millimetre scale that the later coordinates
 * rely on. Shapes gather in cairo's current path until a stroke, while text is painted at once.
 * The surface has to be finished before the target is, since cairo may still be writing the tail
 * of the PDF until then.
 */
#include "render/calibration_page.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "render/render_target.h"

namespace qor {
namespace {

constexpr double kRulerTick = 0.2;  // mm, line width of the thin strokes

// The status returned is fixed, so cairo's own status says nothing about the writing; the answer
// on the file comes from target.finish.
cairo_status_t writeToTarget(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<RenderTarget*>(closure)->write(
      std::string_view(reinterpret_cast<const char*>(data), length));
  return CAIRO_STATUS_SUCCESS;
}

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  // Three decimals guarantee a point for the trimming to stop at, so the zeros of a whole number
  // survive: 100.000 becomes "100." and then 100, and 2.540 becomes 2.54.
  std::string s = text;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  // A value such as -0.0004 prints as -0.000 and is trimmed to -0.
  return s == "-0" ? "0" : s;
}

// Draws in millimetres from the paper's corner, moved by the device's offset.
class Drawing {
 public:
  Drawing(cairo_t* cr, const PageLayout& layout, cairo_font_face_t* text,
          cairo_font_face_t* digits)
      : cr_(cr), text_(text), digits_(digits) {
    // The translation comes before the scale, so the offsets are taken in points; the other way
    // round they would be multiplied by 72 / 25.4, about 2.83. The line width is set after the
    // scale and is in millimetres.
    cairo_translate(cr_, layout.offsetX(), layout.offsetY());
    cairo_scale(cr_, 72.0 / 25.4, 72.0 / 25.4);
    cairo_set_line_width(cr_, kRulerTick);
    cairo_set_source_rgb(cr_, 0, 0, 0);
  }
  void line(double x1, double y1, double x2, double y2) {
    cairo_move_to(cr_, x1, y1);
    cairo_line_to(cr_, x2, y2);
  }
  void cross(double x, double y, double arm) {
    line(x - arm, y, x + arm, y);
    line(x, y - arm, x, y + arm);
  }
  void rectangle(double x, double y, double w, double h) { cairo_rectangle(cr_, x, y, w, h); }
  void stroke() { cairo_stroke(cr_); }
  // `size` in mm; the text's baseline starts at x, y.
  void text(double x, double y, double size, const std::string& utf8) {
    cairo_set_font_face(cr_, text_);
    cairo_set_font_size(cr_, size);
    cairo_move_to(cr_, x, y);
    cairo_show_text(cr_, utf8.c_str());
  }
  // Puts character i at x + i * advance, whatever the font's own advance is. The text is converted
  // byte by byte, so it must be ASCII.
  void monoText(double x, double y, double size, double advance, const std::string& ascii) {
    cairo_set_font_face(cr_, digits_);
    cairo_set_font_size(cr_, size);
    std::vector<cairo_glyph_t> glyphs;
    cairo_scaled_font_t* font = cairo_get_scaled_font(cr_);
    for (size_t i = 0; i < ascii.size(); ++i) {
      cairo_glyph_t* g = nullptr;
      int count = 0;
      // A character without a glyph is left out but still takes up its column, since the position
      // comes from i.
      if (cairo_scaled_font_text_to_glyphs(font, 0, 0, &ascii[i], 1, &g, &count, nullptr, nullptr,
                                           nullptr) == CAIRO_STATUS_SUCCESS &&
          count > 0) {
        glyphs.push_back({g[0].index, x + i * advance, y});
      }
      cairo_glyph_free(g);
    }
    cairo_show_glyphs(cr_, glyphs.data(), static_cast<int>(glyphs.size()));
  }

 private:
  cairo_t* cr_;
  cairo_font_face_t* text_;
  cairo_font_face_t* digits_;
};

// A font set borrowed from a pool for the page, given back when the page is done.
class BorrowedFonts {
 public:
  explicit BorrowedFonts(PdfFontPool& pool) : pool_(pool) {}
  // A failed take leaves fonts_ null, which the pool's give ignores, so an early return needs no
  // case of its own.
  ~BorrowedFonts() { pool_.give(std::move(fonts_)); }
  bool take(std::string* error) {
    fonts_ = pool_.take(error);
    return fonts_ != nullptr;
  }
  // Valid only after take has returned true.
  cairo_font_face_t* regular() const { return fonts_->face(0); }

 private:
  PdfFontPool& pool_;
  std::unique_ptr<PdfFonts> fonts_;
};

// Ticks every millimetre from the paper's edge, longer every 5 and 10, numbered every 10.
void rulers(Drawing* d, double width, double height) {
  // The edge itself gets no tick, and the last one falls short of the far side: 215 on paper 215.9
  // mm wide. The ticks wait in the path for the one stroke at the end, which the labels painted in
  // between do not disturb.
  for (int mm = 1; mm < width; ++mm) {
    const double length = mm % 10 == 0 ? 8 : mm % 5 == 0 ? 6 : 4;
    d->line(mm, 0, mm, length);
    if (mm % 10 == 0) d->text(mm + 0.6, 8, 2.2, std::to_string(mm));
  }
  for (int mm = 1; mm < height; ++mm) {
    const double length = mm % 10 == 0 ? 8 : mm % 5 == 0 ? 6 : 4;
    d->line(0, mm, length, mm);
    // The 10 is left out in the corner where the two rulers meet. The other numbers start at x =
    // 5, clear of the 4 mm ticks just above them.
    if (mm % 10 == 0 && mm > 10) d->text(5, mm - 0.6, 2.2, std::to_string(mm));
  }
  d->stroke();
}

}  // namespace

bool writeCalibrationPage(const PageLayout& layout, const std::string& device,
                          const std::string& path, CalibrationFonts& fonts, std::string* error) {
  BorrowedFonts text(fonts.text);
  BorrowedFonts digits(fonts.digits);
  // Fonts come first, so a missing one fails before any output is begun. The sets go back to their
  // pools when the function returns, after the context and surface drawing with them are gone.
  if (!text.take(error) || !digits.take(error)) return false;
  RenderTarget target;
  if (!target.beginFile(path, error)) return false;
  // From points to millimetres: 612 points are 215.9 mm.
  const double widthMm = layout.paperWidth() * 25.4 / 72;
  const double heightMm = layout.paperHeight() * 25.4 / 72;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(
      writeToTarget, &target, layout.paperWidth(), layout.paperHeight());
  const std::string title = "qorprint calibration page, device " + device;
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "qorprint");
  cairo_t* cr = cairo_create(surface);
  Drawing d(cr, layout, text.regular(), digits.regular());
  rulers(&d, widthMm, heightMm);

  const PageSetup& setup = layout.setup();
  std::vector<std::string> lines = {
      title,
      "Paper " + setup.paper + " (" + number(widthMm) + " x " + number(heightMm) + " mm), CPI=" +
          number(setup.cpi) + ", LPI=" + number(setup.lpi) + ", Origen=" +
          number(setup.originX) + " " + number(setup.originY) + ", Desplacament=" +
          number(setup.offsetX) + " " + number(setup.offsetY),
  };
  if (layout.labels()) {
    const LabelStock& s = layout.stock();
    lines.push_back("Label stock " + s.name + ": " + std::to_string(s.columns) + " x " +
                    std::to_string(s.rows) + " labels of " + number(s.width) + " x " +
                    number(s.height) + " mm from " + number(s.left) + " " + number(s.top) +
                    ", pitch " + number(s.pitchX) + " " + number(s.pitchY) + ", padding " +
                    number(s.padding));
    lines.push_back("Hold the page against a sheet of labels: each outline should lie on a "
                    "label's edges,");
    lines.push_back("each cross where the label's text begins.");
    for (int r = 0; r < s.rows; ++r) {
      for (int c = 0; c < s.columns; ++c) {
        // A pitch runs from one label's edge to the same edge of the next, gap included, so column
        // 2, the third, starts at left + 2 * pitchX.
        const double x = s.left + c * s.pitchX;
        const double y = s.top + r * s.pitchY;
        d.rectangle(x, y, s.width, s.height);
        d.cross(x + s.padding, y + s.padding, 1.5);
      }
    }
    d.stroke();
  } else {
    // The grid's origin and outline, and the columns numbered in the grid's own pitch.
    const double column = 25.4 / setup.cpi;
    const double line = 25.4 / setup.lpi;
    const double x = setup.originX;
    const double y = setup.originY;
    d.cross(x, y, 3);
    d.rectangle(x, y, layout.fittingColumns() * column, layout.fittingLines() * line);
    d.stroke();
    std::string digits;
    // Each column shows only the last digit of its number: 9, 10 and 11 give 9, 0 and 1.
    for (int i = 1; i <= layout.fittingColumns(); ++i) digits += static_cast<char>('0' + i % 10);
    d.monoText(x, y + line * 0.8, column / 0.6021, column, digits);
    lines.push_back("The cross is column 1 of line 1 (Origen); the digits are columns 1 to " +
                    std::to_string(layout.fittingColumns()) + ".");
  }
  lines.push_back("Measure from the paper's left edge to the tick marked 100 along the top,");
  lines.push_back("and from its top edge to the tick marked 100 along the left side.");
  lines.push_back("Where a tick lies at 101.5 mm, take 1.5 from that number of Desplacament");
  lines.push_back("(x first, then y) in QORPRINT.INI, and print this page again.");
  // On paper 279.4 mm high the first baseline is at about 125.7 mm, and the nine lines of a label
  // page reach down to about 165.7 mm, across the labels there.
  double y = heightMm * 0.45;
  for (const std::string& text : lines) {
    d.text(25, y, 3, text);
    y += 5;
  }

  cairo_show_page(cr);
  // Read before cairo_destroy takes the context away. A context keeps its first error and ignores
  // later drawing, so one check covers the whole page.
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  // Finishing writes out the rest of the PDF, so an error can still turn up here; one from the
  // drawing takes precedence.
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    *error = cairo_status_to_string(status);
    target.discard();
    return false;
  }
  return target.finish(error);
}

}  // namespace qor
