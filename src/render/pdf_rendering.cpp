/*
 * Turns an interpreted spool into an A4 PDF with cairo. writePreviewPdf opens the output file,
 * hands cairo writeToFile to stream the bytes into it, and has drawPage draw each page on the one
 * context. Cairo keeps its first error in the context or surface, so the drawing code checks
 * nothing and the status is read once at the end. The file must stay open until the surface is
 * finished, since cairo may still write then.
 */
#include "render/pdf_rendering.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <string_view>

#include "platform/host_fs.h"

namespace qor {
namespace {

constexpr double kPageWidth = 595.276;  // A4 in points
constexpr double kPageHeight = 841.890;
// Half an inch on each side; the 96 columns share the remaining 523.276 points, about 5.45 each.
constexpr double kMargin = 36.0;
constexpr int kColumns = 96;
constexpr const char* kFontFamily = "DejaVu Sans Mono";

// Cairo's write callback, with the OutputFile as its closure. An error returned here puts the
// surface in an error state, which writePreviewPdf finds after finishing it.
cairo_status_t writeToFile(void* closure, const unsigned char* data, unsigned int length) {
  OutputFile* file = static_cast<OutputFile*>(closure);
  file->write(std::string_view(reinterpret_cast<const char*>(data), length));
  return file->failed() ? CAIRO_STATUS_WRITE_ERROR : CAIRO_STATUS_SUCCESS;
}

// The matrix was measured on the normal face; bold and italic keep to the columns because the
// faces of this monospaced family share one advance.
void selectFont(cairo_t* cr, uint8_t attributes, const cairo_matrix_t& matrix) {
  cairo_select_font_face(cr, kFontFamily,
                         (attributes & kItalic) ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                         (attributes & kBold) ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_matrix(cr, &matrix);
}

// Draws one page. Characters of equal attributes go out as one run of text, so that the PDF's
// text reads back in words; the font is scaled so that its advance is exactly one column.
void drawPage(cairo_t* cr, const PreviewPage& page, const Cp850ToUtf8& toUtf8) {
  const double cellWidth = (kPageWidth - 2 * kMargin) / kColumns;
  // The max keeps a page of no lines from dividing by zero. 66 lines give 769.89 / 66, about 11.67
  // points each.
  const double lineHeight = (kPageHeight - 2 * kMargin) / std::max(page.lineCount, 1);

  cairo_select_font_face(cr, kFontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  // At size 1 the advance of "0" is the factor to divide by: an advance of 0.6 would give a scale
  // of 5.45 / 0.6, about 9.1.
  cairo_set_font_size(cr, 1.0);
  cairo_text_extents_t unit;
  cairo_text_extents(cr, "0", &unit);
  const double width = unit.x_advance > 0 ? cellWidth / unit.x_advance : cellWidth;
  // On pages of many lines the letters get lower but not narrower, so that lines stay apart and
  // columns hold.
  const double height = std::min(width, lineHeight * 0.85);
  cairo_matrix_t matrix;
  cairo_matrix_init_scale(&matrix, width, height);
  cairo_set_font_matrix(cr, &matrix);
  cairo_font_extents_t font;
  cairo_font_extents(cr, &font);
  // Half of the height the font leaves free goes above it, which centres it in the line.
  const double baselineOffset = (lineHeight - (font.ascent + font.descent)) / 2 + font.ascent;

  cairo_set_source_rgb(cr, 0, 0, 0);
  for (size_t l = 0; l < page.lines.size(); ++l) {
    const std::vector<PreviewCell>& cells = page.lines[l];
    const double baseline = kMargin + static_cast<double>(l) * lineHeight + baselineOffset;
    size_t start = 0;
    while (start < cells.size()) {
      uint8_t attributes = cells[start].attributes;
      size_t end = start;
      while (end < cells.size() && cells[end].attributes == attributes) ++end;
      size_t from = start;
      size_t to = end;
      // Underlined blanks stay in the run, because the stroke has to pass under them.
      if (!(attributes & kUnderline)) {
        // Blanks outside the words draw nothing.
        while (from < to && cells[from].byte == ' ') ++from;
        while (to > from && cells[to - 1].byte == ' ') --to;
      }
      if (from < to) {
        std::string utf8;
        for (size_t c = from; c < to; ++c) utf8 += toUtf8.character(cells[c].byte);
        // Counted from `from`, so that the blanks cut off in front still take up their columns.
        const double x = kMargin + static_cast<double>(from) * cellWidth;
        selectFont(cr, attributes, matrix);
        cairo_move_to(cr, x, baseline);
        cairo_show_text(cr, utf8.c_str());
        if (attributes & kUnderline) {
          cairo_set_line_width(cr, height * 0.06);
          cairo_move_to(cr, x, baseline + height * 0.15);
          cairo_line_to(cr, x + static_cast<double>(to - from) * cellWidth,
                        baseline + height * 0.15);
          cairo_stroke(cr);
        }
      }
      start = end;
    }
  }
}

}  // namespace

bool writePreviewPdf(const Preview& preview, const Cp850ToUtf8& toUtf8, const std::string& path,
                     std::string* error) {
  OutputFile file;
  if (!file.create(path)) {
    *error = "cannot create the file";
    return false;
  }
  // Cairo returns a surface in an error state, not null, when it fails, so the calls below need no
  // check of their own.
  cairo_surface_t* surface =
      cairo_pdf_surface_create_for_stream(writeToFile, &file, kPageWidth, kPageHeight);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, "qorprint.tmp");
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "qorpreview");
  cairo_t* cr = cairo_create(surface);
  for (const PreviewPage& page : preview.pages) {
    drawPage(cr, page, toUtf8);
    cairo_show_page(cr);
  }
  // The context's status has to be read before it is destroyed. Finishing the surface writes the
  // rest of the PDF, so its status is read after that, and an earlier error is the one kept.
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  // Closed after a cairo error too; that error is then the one reported.
  bool closed = file.close();
  if (status != CAIRO_STATUS_SUCCESS) {
    *error = cairo_status_to_string(status);
    return false;
  }
  if (!closed) {
    *error = "cannot write the file";
    return false;
  }
  return true;
}

}  // namespace qor
