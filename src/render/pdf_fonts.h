#ifndef QOR_RENDER_PDF_FONTS_H_
#define QOR_RENDER_PDF_FONTS_H_

#include <cairo.h>

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/code_page.h"
#include "render/font_files.h"

namespace qor {

// A font file's bytes, mapped read-only once for every face drawn from it: a face opened from
// the file's path maps the file again, and the pages each mapping touches count again in the
// process's memory (four files a set, a set a writer). Unmapped when the last face holding it
// goes, on whichever thread cairo drops that face.
class FontBytes {
 public:
  // Null, with the reason in `error`, when the file cannot be read.
  static std::shared_ptr<const FontBytes> map(const std::string& path, std::string* error);
  ~FontBytes();
  FontBytes(const FontBytes&) = delete;
  FontBytes& operator=(const FontBytes&) = delete;

  const unsigned char* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  FontBytes(const unsigned char* data, size_t size) : data_(data), size_(size) {}
  const unsigned char* data_;
  size_t size_;
};

// The bytes of the files of a FontFiles, by face; faces of one file share one mapping.
using FontFileBytes = std::array<std::shared_ptr<const FontBytes>, 4>;
bool mapFontFiles(const FontFiles& files, FontFileBytes* bytes, std::string* error);

// The four faces a PDF is drawn in (by bold and italic), each its own FreeType library and
// face made into its own cairo font face, with what the writer measures of them once: the
// glyph of every code page 850 byte and the advance of a column.
//
// Why not cairo_toy_font_face_create, or a face from a fontconfig pattern, in each writer:
// cairo hands every caller the same face for the same family and style, and keeps the scaled
// fonts made from a face, with their glyph caches, in caches of its own for the whole process,
// so writers on different threads would share them. cairo 1.16 then aborts under load
// (cairo_scaled_font_destroy: "! scaled_font->cache_frozen") when one thread drops the last
// reference to a scaled font that another is taking up again; and a face shared by threads
// makes them queue on its lock. A face of its own gives a writer scaled fonts no other thread
// ever finds. FreeType wants one library per thread; each face has a library of its own since
// cairo may drop the last reference to a face, and close it, on any thread. Only the files'
// bytes, which FreeType only reads, are shared by every set.
//
// One writer uses a set at a time; PdfFontPool lends them.
class PdfFonts {
 public:
  // False, with the reason in `error`, when a file cannot be opened as a font. The faces
  // hold `bytes` for as long as cairo keeps them.
  bool open(const FontFiles& files, const FontFileBytes& bytes, std::string* error);
  // The same, the files mapped for this set alone.
  bool open(const FontFiles& files, std::string* error);
  ~PdfFonts();

  cairo_font_face_t* face(int index) const { return faces_[index]; }
  // Measured through the first PDF context the set draws on, so that glyphs and advances are
  // those of a PDF surface's font options.
  bool measured() const { return measured_; }
  void measure(cairo_t* cr, const Cp850ToUtf8& toUtf8);
  unsigned long glyph(int face, unsigned char byte) const { return glyphIndex_[face][byte]; }
  double unitAdvance() const { return unitAdvance_; }

 private:
  cairo_font_face_t* faces_[4] = {};
  bool measured_ = false;
  double unitAdvance_ = 0;                 // the advance of "0" at size 1
  unsigned long glyphIndex_[4][256] = {};  // each face's glyph of each code page 850 byte
};

// Lends font sets to writers on any thread: an idle one, or a new one made from the files
// fontconfig resolved, and mapped once, when the pool was made. The pool is made on one thread
// before writers start; it holds as many sets as writers ever drew at once.
class PdfFontPool {
 public:
  // The family is the one every page of text is drawn in unless a writer asks for another.
  explicit PdfFontPool(const std::string& family = "DejaVu Sans Mono");
  // False when fontconfig found no font; error() says why.
  bool ready() const { return ready_; }
  const std::string& error() const { return error_; }

  // A set for one writer; null, with the reason in `error`, when none can be made.
  std::unique_ptr<PdfFonts> take(std::string* error);
  void give(std::unique_ptr<PdfFonts> fonts);

 private:
  FontFiles files_;
  FontFileBytes bytes_;
  bool ready_ = false;
  std::string error_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<PdfFonts>> idle_;
};

}  // namespace qor

#endif  // QOR_RENDER_PDF_FONTS_H_
