#ifndef QOR_RENDER_FONT_FILES_H_
#define QOR_RENDER_FONT_FILES_H_

#include <array>
#include <string>

namespace qor {

// The font file of one face of the family, as fontconfig resolves it.
struct FontFile {
  std::string path;
  int index = 0;            // the face within the file
  bool embolden = false;    // fontconfig found no bold face and asks for one to be made
  bool slant = false;       // nor an italic one
};

// The files of the PDF's four faces, by bold (1) and italic (2).
using FontFiles = std::array<FontFile, 4>;

// Resolves `family` in its four faces through a fontconfig configuration of its own, loaded
// and dropped here, so that no fontconfig state outlives the call or is shared with the
// threads that render later: call it once, on one thread, and hand the paths down. False, with
// the reason in `error`, when fontconfig cannot be loaded or finds no font file at all.
bool findFontFiles(const std::string& family, FontFiles* files, std::string* error);

}  // namespace qor

#endif  // QOR_RENDER_FONT_FILES_H_
