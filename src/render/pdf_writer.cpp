/*
 * Draws spool pages as a PDF into the target that a begin method opened. The order is one begin
 * method, addPage for each page, then finish; a new begin or the destructor drops a document that
 * was not finished. A non-null cr_ marks a document as open. Each document borrows a font set from
 * the pool and gives it back once cairo has let go of it. Paper size, title and creator are read
 * in begin, so they must be set before it.
 */
#include "render/pdf_writer.h"

#include <cairo-pdf.h>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace qor {
namespace {

cairo_status_t writeToTarget(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<RenderTarget*>(closure)->write(
      std::string_view(reinterpret_cast<const char*>(data), length));
  return CAIRO_STATUS_SUCCESS;
}

// 0 is plain, 1 bold, 2 italic and 3 both, the order in which the font set numbers its faces.
// Underline plays no part, as it is drawn as a stroke.
int faceIndex(uint8_t attributes) {
  return ((attributes & kBold) ? 1 : 0) + ((attributes & kItalic) ? 2 : 0);
}

}  // namespace

// The pool has to outlive the writer, whose destructor still gives a font set back.
PdfWriter::PdfWriter(const Cp850ToUtf8& toUtf8, PdfFontPool& fonts)
    : toUtf8_(toUtf8), pool_(fonts) {}

PdfWriter::~PdfWriter() { close(); }

// Ends any open document first; begin runs only if the target could be opened. The other begin
// methods work alike.
bool PdfWriter::beginFile(const std::string& path, std::string* error) {
  close();
  return target_.beginFile(path, error) && begin(error);
}

bool PdfWriter::beginFile(const ConfinedFolder& folder, const std::string& name,
                          std::string* error) {
  close();
  return target_.beginFile(folder, name, error) && begin(error);
}

bool PdfWriter::beginDescriptor(int fd, std::string* error) {
  close();
  return target_.beginDescriptor(fd, error) && begin(error);
}

bool PdfWriter::beginMemory(std::string* out, std::string* error) {
  close();
  return target_.beginMemory(out, error) && begin(error);
}

// Pages and overflow are reset here and not in close, so that a caller can still read the overflow
// after finish.
bool PdfWriter::begin(std::string* error) {
  pages_ = 0;
  overflow_ = LayoutOverflow();
  fonts_ = pool_.take(error);
  if (fonts_ == nullptr) {
    // The target is already open by now, so close has to discard it.
    close();
    return false;
  }
  // Cairo keeps the address of target_ until the surface is finished. It takes the sizes in
  // points.
  surface_ = cairo_pdf_surface_create_for_stream(writeToTarget, &target_, layout_.paperWidth(),
                                                 layout_.paperHeight());
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, title_.c_str());
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, creator_.c_str());
  cr_ = cairo_create(surface_);
  // Measuring needs a context, so it waits until here; a set lent again that is already measured
  // skips it.
  if (!fonts_->measured()) fonts_->measure(cr_, toUtf8_);
  cairo_set_font_face(cr_, fonts_->face(0));
  // Errors stay in the context, so this one check covers creating the surface, measuring and
  // setting the face.
  if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
    *error = cairo_status_to_string(cairo_status(cr_));
    close();
    return false;
  }
  return true;
}

// Also runs on a writer with no document, where the cairo pointers are null and the font set is
// empty, so the pool has to accept an empty one.
void PdfWriter::close() {
  // Dropped first, so that what cairo writes as it closes the surface goes nowhere.
  target_.discard();
  if (cr_ != nullptr) cairo_destroy(cr_);
  if (surface_ != nullptr) cairo_surface_destroy(surface_);
  cr_ = nullptr;
  surface_ = nullptr;
  // Back once cairo holds nothing of this document's, for the next writer on any thread.
  pool_.give(std::move(fonts_));
}

// Characters of equal attributes go out as one run of text, so that the PDF's text reads back
// in words; the font is scaled so that its advance is exactly one column.
void PdfWriter::addPage(const SpoolPage& page) {
  if (cr_ == nullptr) return;
  const double cellWidth = layout_.columnPitch();
  const double lineHeight = layout_.linePitch();
  const double unitAdvance = fonts_->unitAdvance();
  // At 10 cpi a column is 7.2 points; with an advance of 0.6 the scale is 12. At 8 lpi a line is 9
  // points, so the height is held to 7.65 while the width stays 12.
  const double width = unitAdvance > 0 ? cellWidth / unitAdvance : cellWidth;
  const double height = std::min(width, lineHeight * 0.85);
  cairo_matrix_t matrix;
  cairo_matrix_init_scale(&matrix, width, height);
  cairo_set_font_face(cr_, fonts_->face(0));
  cairo_set_font_matrix(cr_, &matrix);
  cairo_font_extents_t font;
  cairo_font_extents(cr_, &font);
  // The glyphs' box sits in the middle of the line's cell.
  const double baselineOffset = (lineHeight - (font.ascent + font.descent)) / 2 + font.ascent;

  // Runs and underlines are kept in members, so what the last page left there would be drawn
  // again.
  for (Run& run : runs_) run.clear();
  underlines_.clear();
  double x = 0, top = 0;
  for (size_t l = 0; l < page.lines.size(); ++l) {
    const std::vector<SpoolCell>& cells = page.lines[l];
    const int line = static_cast<int>(l);
    size_t start = 0;
    while (start < cells.size()) {
      uint8_t attributes = cells[start].attributes;
      size_t end = start;
      while (end < cells.size() && cells[end].attributes == attributes) ++end;
      size_t from = start;
      size_t to = end;
      // Underlined blanks are kept, since the stroke passes under them.
      if (!(attributes & kUnderline)) {
        // Blanks outside the words draw nothing.
        while (from < to && cells[from].byte == ' ') ++from;
        while (to > from && cells[to - 1].byte == ' ') --to;
      }
      const int face = faceIndex(attributes);
      Run& run = runs_[face];
      bool underlined = false;
      for (size_t c = from; c < to; ++c) {
        // A cell off the paper is skipped, and counted only if it would have shown. pages_ counts
        // finished pages, hence the + 1. Line and column are passed from 0, and the overflow gives
        // them from 1.
        if (!layout_.place(line, static_cast<int>(c), &x, &top)) {
          if (cells[c].byte != ' ') overflow_.add(pages_ + 1, line, static_cast<int>(c));
          continue;
        }
        const std::string& character = toUtf8_.character(cells[c].byte);
        run.utf8 += character;
        run.glyphs.push_back({fonts_->glyph(face, cells[c].byte), x, top + baselineOffset});
        // Ties the character's UTF-8 bytes to its one glyph: ç is {2, 1}. Cairo wants the clusters
        // to add up to all the text and all the glyphs of the run.
        run.clusters.push_back({static_cast<int>(character.size()), 1});
        if (attributes & kUnderline) {
          // One stroke a stretch of neighbouring cells on one line.
          const double y = top + baselineOffset + height * 0.15;
          // Cells next to each other in the spool can lie apart on label stock, so the stroke is
          // lengthened only if this cell begins where the last one ended. `underlined` makes sure
          // that back() is a stroke of this same stretch.
          if (underlined && underlines_.back().y == y &&
              std::abs(underlines_.back().to - x) < 0.01) {
            underlines_.back().to = x + cellWidth;
          } else {
            underlines_.push_back({x, x + cellWidth, y});
          }
          underlined = true;
        }
      }
      start = end;
    }
  }
  // A page goes out in a few drawing operations, one a face, since cairo's PDF surface spends
  // its time on each operation as it replays the page.
  cairo_set_source_rgb(cr_, 0, 0, 0);
  for (int face = 0; face < 4; ++face) {
    const Run& run = runs_[face];
    if (run.glyphs.empty()) continue;
    cairo_set_font_face(cr_, fonts_->face(face));
    cairo_set_font_matrix(cr_, &matrix);
    // Passes the text along with the glyphs, so that the PDF can be searched and copied. Flags of
    // 0 mean that glyphs and text run in the same order.
    cairo_show_text_glyphs(cr_, run.utf8.data(), static_cast<int>(run.utf8.size()),
                           run.glyphs.data(), static_cast<int>(run.glyphs.size()),
                           run.clusters.data(), static_cast<int>(run.clusters.size()),
                           cairo_text_cluster_flags_t(0));
  }
  if (!underlines_.empty()) {
    cairo_set_line_width(cr_, height * 0.06);
    for (const Underline& u : underlines_) {
      cairo_move_to(cr_, u.from, u.y);
      cairo_line_to(cr_, u.to, u.y);
    }
    cairo_stroke(cr_);
  }
  // Runs for a page without glyphs too, so page numbers stay in step with the spool.
  cairo_show_page(cr_);
  ++pages_;
}

bool PdfWriter::finish(std::string* error) {
  if (cr_ == nullptr) {
    *error = "the PDF was not begun";
    return false;
  }
  // Read before the context is destroyed, and kept over any later error of the surface.
  cairo_status_t status = cairo_status(cr_);
  cairo_destroy(cr_);
  cr_ = nullptr;
  // Writes the rest of the PDF through target_, so it has to come before target_.finish.
  cairo_surface_finish(surface_);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface_);
  cairo_surface_destroy(surface_);
  surface_ = nullptr;
  pool_.give(std::move(fonts_));
  if (status != CAIRO_STATUS_SUCCESS) {
    *error = cairo_status_to_string(status);
    // After a cairo error the target is discarded, not finished, so an incomplete PDF is not
    // passed off as a whole one.
    target_.discard();
    return false;
  }
  return target_.finish(error);
}

}  // namespace qor
