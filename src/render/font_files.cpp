/*
 * Asks fontconfig for a family in regular, bold, italic and bold italic, and records for each the
 * file, the face's index in it and whether bold or slant must be imitated. The search stops at the
 * first face that fails.
 */
#include "render/font_files.h"

#include <fontconfig/fontconfig.h>

namespace qor {

bool findFontFiles(const std::string& family, FontFiles* files, std::string* error) {
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) {
    *error = "fontconfig cannot load its configuration";
    return false;
  }
  bool found = true;
  for (int face = 0; face < 4 && found; ++face) {
    // The pattern cairo's own font selection builds for a family, weight and slant, so that
    // the same files are chosen.
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // Bit 1 of face asks for italic and bit 0 for bold, so 3 is bold italic.
    FcPatternAddInteger(pattern, FC_SLANT, (face & 2) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddInteger(pattern, FC_WEIGHT, (face & 1) ? FC_WEIGHT_BOLD : FC_WEIGHT_MEDIUM);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    FcChar8* path = nullptr;
    // fontconfig gives its nearest match, so a family that is not installed usually yields another
    // one's file rather than an error.
    if (match == nullptr || FcPatternGetString(match, FC_FILE, 0, &path) != FcResultMatch) {
      *error = "fontconfig finds no font file for \"" + family + "\"";
      found = false;
    } else {
      FontFile& file = (*files)[face];
      file.path = reinterpret_cast<const char*>(path);
      if (FcPatternGetInteger(match, FC_INDEX, 0, &file.index) != FcResultMatch) file.index = 0;
      FcBool embolden = FcFalse;
      file.embolden =
          FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden) == FcResultMatch && embolden;
      FcMatrix* matrix = nullptr;
      // Only a nonzero xy shears the glyphs; a matrix that merely scales is not a slant.
      file.slant = FcPatternGetMatrix(match, FC_MATRIX, 0, &matrix) == FcResultMatch &&
                   matrix->xy != 0;
    }
    // path and matrix point into match, so it goes only after they are read.
    if (match != nullptr) FcPatternDestroy(match);
  }
  FcConfigDestroy(config);
  return found;
}

}  // namespace qor
