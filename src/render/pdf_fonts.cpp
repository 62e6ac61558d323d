/*
 * Opens font files as cairo faces and lends them to writers in sets of four. FontBytes maps a file
 * into memory, PdfFonts opens its faces on such mappings, and PdfFontPool keeps the sets not in
 * use. Ownership runs in a chain: a cairo face holds an OwnedFace, which holds the FreeType face,
 * its library and a share of the mapping, so a mapping lasts until its last holder is gone. The
 * pool's lock guards the idle list alone, since the files and mappings stay as the constructor
 * left them.
 */
#include "render/pdf_fonts.h"

#include <cairo-ft.h>
#include <fcntl.h>
#include <ft2build.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include FT_FREETYPE_H

namespace qor {
namespace {

// What a cairo face owns: its FreeType face and the library that face belongs to, closed when
// cairo drops the face, on whichever thread that happens.
struct OwnedFace {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::shared_ptr<const FontBytes> bytes;  // what the face reads, until FT_Done_Face
};

// The order matters: the face belongs to the library and reads the bytes, so it is closed first,
// and the bytes are let go last, by the delete.
void closeFace(void* data) {
  OwnedFace* owned = static_cast<OwnedFace*>(data);
  FT_Done_Face(owned->face);
  FT_Done_FreeType(owned->library);
  delete owned;
}

// cairo tells user data apart by the key's address; its contents are not used.
const cairo_user_data_key_t kOwnedFaceKey = {};

cairo_font_face_t* openFace(const FontFile& file, std::shared_ptr<const FontBytes> bytes,
                            std::string* error) {
  auto owned = std::make_unique<OwnedFace>();
  owned->bytes = std::move(bytes);
  if (FT_Init_FreeType(&owned->library) != 0) {
    *error = "FreeType cannot start";
    return nullptr;
  }
  // FreeType does not copy the memory it is given, which is why OwnedFace holds the bytes as long
  // as the face.
  if (FT_New_Memory_Face(owned->library, owned->bytes->data(),
                         static_cast<FT_Long>(owned->bytes->size()), file.index,
                         &owned->face) != 0) {
    FT_Done_FreeType(owned->library);
    *error = "cannot open the font " + file.path;
    return nullptr;
  }
  cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(owned->face, 0);
  // Until this succeeds cairo does not know closeFace, so the failure path closes the FreeType
  // face and library by hand, after the cairo face that refers to them.
  if (cairo_font_face_set_user_data(face, &kOwnedFaceKey, owned.get(), closeFace) !=
      CAIRO_STATUS_SUCCESS) {
    *error = cairo_status_to_string(cairo_font_face_status(face));
    cairo_font_face_destroy(face);
    FT_Done_Face(owned->face);
    FT_Done_FreeType(owned->library);
    return nullptr;
  }
  // From here closeFace deletes the OwnedFace when cairo drops the face; keeping it in the
  // unique_ptr too would free it twice.
  owned.release();
  unsigned int synthesize = (file.embolden ? CAIRO_FT_SYNTHESIZE_BOLD : 0) |
                            (file.slant ? CAIRO_FT_SYNTHESIZE_OBLIQUE : 0);
  if (synthesize != 0) cairo_ft_font_face_set_synthesize(face, synthesize);
  return face;
}

}  // namespace

std::shared_ptr<const FontBytes> FontBytes::map(const std::string& path, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  void* data = MAP_FAILED;
  // An empty file counts as one that cannot be opened, since a mapping of length zero fails.
  if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_size > 0) {
    data = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  }
  // The mapping stays valid after the descriptor is closed.
  if (fd >= 0) ::close(fd);
  if (data == MAP_FAILED) {
    *error = "cannot open the font " + path;
    return nullptr;
  }
  return std::shared_ptr<const FontBytes>(
      new FontBytes(static_cast<const unsigned char*>(data), static_cast<size_t>(st.st_size)));
}

FontBytes::~FontBytes() { ::munmap(const_cast<unsigned char*>(data_), size_); }

bool mapFontFiles(const FontFiles& files, FontFileBytes* bytes, std::string* error) {
  for (int i = 0; i < 4; ++i) {
    (*bytes)[i] = nullptr;
    // Looks for an earlier face from the same path. If italic (2) resolved to the file of regular
    // (0), it takes that mapping; two faces of one collection file share it too, told apart by
    // their index.
    for (int j = 0; j < i && (*bytes)[i] == nullptr; ++j) {
      if (files[j].path == files[i].path) (*bytes)[i] = (*bytes)[j];
    }
    if ((*bytes)[i] == nullptr) (*bytes)[i] = FontBytes::map(files[i].path, error);
    if ((*bytes)[i] == nullptr) return false;
  }
  return true;
}

bool PdfFonts::open(const FontFiles& files, const FontFileBytes& bytes, std::string* error) {
  for (int i = 0; i < 4; ++i) {
    faces_[i] = openFace(files[i], bytes[i], error);
    // The faces opened so far stay in faces_ for the destructor to drop.
    if (faces_[i] == nullptr) return false;
  }
  return true;
}

bool PdfFonts::open(const FontFiles& files, std::string* error) {
  FontFileBytes bytes;
  return mapFontFiles(files, &bytes, error) && open(files, bytes, error);
}

PdfFonts::~PdfFonts() {
  for (cairo_font_face_t* face : faces_) {
    if (face != nullptr) cairo_font_face_destroy(face);
  }
}

// Glyphs are looked up once a set rather than for every piece of text: a page then goes out as
// glyphs at their columns, with their text beside them for the PDF's copy and search.
void PdfFonts::measure(cairo_t* cr, const Cp850ToUtf8& toUtf8) {
  cairo_save(cr);
  cairo_set_font_face(cr, faces_[0]);
  // At size 1 the advance is a fraction of the font size: 0.6 here means 6 at size 10.
  cairo_set_font_size(cr, 1.0);
  cairo_text_extents_t unit;
  cairo_text_extents(cr, "0", &unit);
  unitAdvance_ = unit.x_advance;
  for (int face = 0; face < 4; ++face) {
    cairo_set_font_face(cr, faces_[face]);
    cairo_scaled_font_t* font = cairo_get_scaled_font(cr);
    for (int b = 0; b < 256; ++b) {
      const std::string& utf8 = toUtf8.character(static_cast<unsigned char>(b));
      cairo_glyph_t* glyphs = nullptr;
      int count = 0;
      if (cairo_scaled_font_text_to_glyphs(font, 0, 0, utf8.data(), static_cast<int>(utf8.size()),
                                           &glyphs, &count, nullptr, nullptr,
                                           nullptr) == CAIRO_STATUS_SUCCESS &&
          count > 0) {
        // Only the first glyph is kept. A byte that yields none stays at 0, the font's
        // missing-glyph entry.
        glyphIndex_[face][b] = glyphs[0].index;
      }
      cairo_glyph_free(glyphs);
    }
  }
  // Gives the caller back the font and size it had set on the context.
  cairo_restore(cr);
  measured_ = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
}

PdfFontPool::PdfFontPool(const std::string& family) {
  // A failure is kept in error_ rather than reported at once; take hands it on to each writer that
  // asks.
  ready_ = findFontFiles(family, &files_, &error_) && mapFontFiles(files_, &bytes_, &error_);
}

std::unique_ptr<PdfFonts> PdfFontPool::take(std::string* error) {
  {
    // The lock is released before a new set is opened below, so a writer that opens fonts does not
    // hold up others giving or taking sets.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!idle_.empty()) {
      std::unique_ptr<PdfFonts> fonts = std::move(idle_.back());
      idle_.pop_back();
      return fonts;
    }
  }
  if (!ready_) {
    *error = error_;
    return nullptr;
  }
  auto fonts = std::make_unique<PdfFonts>();
  if (!fonts->open(files_, bytes_, error)) return nullptr;
  return fonts;
}

void PdfFontPool::give(std::unique_ptr<PdfFonts> fonts) {
  // A writer whose take failed may give back its null set; stored, it would later be lent out as a
  // usable one.
  if (fonts == nullptr) return;
  std::lock_guard<std::mutex> lock(mutex_);
  idle_.push_back(std::move(fonts));
}

}  // namespace qor
