#ifndef QOR_RENDER_PDF_WRITER_H_
#define QOR_RENDER_PDF_WRITER_H_

#include <cairo.h>

#include <string>
#include <vector>

#include "base/code_page.h"
#include "paper/page_layout.h"
#include "render/pdf_fonts.h"
#include "render/render_target.h"
#include "spool/spool_reader.h"

namespace qor {

// Streams spool pages into one PDF through cairo, one sheet per spool page, each character where
// the device's PageLayout puts it in a monospaced font sized to its pitch, bold, underline and
// italic as the spool switched them; what the layout leaves out is counted in overflow(). Each page goes out as it is added, so memory
// does not grow with the pages beyond cairo's few bytes of bookkeeping a page.
//
// Writers on several threads share nothing in cairo or FreeType: each draws with a font set it
// has taken from the pool for as long as it writes (pdf_fonts.h says why the obvious shared
// faces are not safe), and the Cp850ToUtf8 table it is given is only read, so one table may
// serve every thread. qor_render_stress (stress/) shows it under load; the thread sanitizer
// cannot, since cairo is not built with it.
class PdfWriter {
 public:
  // `fonts` lends the writer its faces from begin to finish and must outlive it.
  PdfWriter(const Cp850ToUtf8& toUtf8, PdfFontPool& fonts);
  ~PdfWriter();
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;

  // The document's title and creator in its metadata, in UTF-8; set before begin.
  void setTitle(const std::string& title) { title_ = title; }
  void setCreator(const std::string& creator) { creator_ = creator; }
  // The paper and grid of the device; set before begin. The default is PageLayout's.
  void setLayout(const PageLayout& layout) { layout_ = layout; }
  const PageLayout& layout() const { return layout_; }

  // The PDF goes to `path` (a system path) through a temporary file renamed into place. Each
  // begin is false, with the reason in `error`, when the file cannot be made or no font had.
  bool beginFile(const std::string& path, std::string* error);
  // The same for the file `name` of an open folder.
  bool beginFile(const ConfinedFolder& folder, const std::string& name, std::string* error);
  // The PDF goes into `out`, e.g. a mail attachment; `out` must outlive the writer's use.
  bool beginMemory(std::string* out, std::string* error);
  // Into the open descriptor `fd`, which the caller keeps (an unnamed file, to print from).
  bool beginDescriptor(int fd, std::string* error);
  void addPage(const SpoolPage& page);
  // The file renamed into place / the buffer complete. False, with a reason in `error`, when
  // the file cannot be written or cairo fails; an earlier file then stays as it was.
  bool finish(std::string* error);
  int pageCount() const { return pages_; }
  // The characters of the pages added since begin that the layout left out.
  const LayoutOverflow& overflow() const { return overflow_; }

 private:
  bool begin(std::string* error);
  void close();

  const Cp850ToUtf8& toUtf8_;
  PdfFontPool& pool_;
  std::unique_ptr<PdfFonts> fonts_;  // from begin to finish
  std::string title_ = "qorprint.tmp";
  std::string creator_ = "qorpreview";
  RenderTarget target_;
  PageLayout layout_;
  LayoutOverflow overflow_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  int pages_ = 0;
  // The text of a page in one face: its UTF-8, its glyphs at their columns, one cluster each.
  struct Run {
    std::string utf8;
    std::vector<cairo_glyph_t> glyphs;
    std::vector<cairo_text_cluster_t> clusters;
    void clear() {
      utf8.clear();
      glyphs.clear();
      clusters.clear();
    }
  };
  struct Underline {
    double from, to, y;
  };
  Run runs_[4];  // by face
  std::vector<Underline> underlines_;
};

}  // namespace qor

#endif  // QOR_RENDER_PDF_WRITER_H_
