#include "render/pdf_fonts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "render/font_files.h"
#include "testing/installation.h"

namespace qor {
namespace {

// fontconfig gives each of the four faces a file of its own (fonts-dejavu-core has them all),
// so that no face is made up from another.
TEST(FontFilesTest, TheFamilyHasAFileForEachFace) {
  FontFiles files;
  std::string error;
  ASSERT_TRUE(findFontFiles("DejaVu Sans Mono", &files, &error)) << error;
  std::set<std::string> paths;
  for (const FontFile& file : files) {
    EXPECT_TRUE(testing::fileIsThere(file.path)) << file.path;
    EXPECT_FALSE(file.embolden || file.slant) << file.path;
    paths.insert(file.path);
  }
  EXPECT_EQ(paths.size(), 4u);
  EXPECT_NE(files[3].path.find("BoldOblique"), std::string::npos) << files[3].path;
}

// Writers drawing at once each hold a set of their own, with faces of its own; a set given
// back is lent again, so a run makes only as many sets as it had writers at once.
TEST(PdfFontPoolTest, LendsEachWriterItsOwnSetAndReusesThem) {
  PdfFontPool pool;
  ASSERT_TRUE(pool.ready()) << pool.error();
  std::string error;
  std::unique_ptr<PdfFonts> first = pool.take(&error);
  std::unique_ptr<PdfFonts> second = pool.take(&error);
  ASSERT_TRUE(first != nullptr && second != nullptr) << error;
  EXPECT_NE(first.get(), second.get());
  std::set<cairo_font_face_t*> faces;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(cairo_font_face_status(first->face(i)), CAIRO_STATUS_SUCCESS);
    faces.insert(first->face(i));
    faces.insert(second->face(i));
  }
  EXPECT_EQ(faces.size(), 8u);
  PdfFonts* given = second.get();
  pool.give(std::move(second));
  std::unique_ptr<PdfFonts> again = pool.take(&error);
  EXPECT_EQ(again.get(), given);
}

TEST(PdfFontPoolTest, AFileThatIsNoFontIsAnError) {
  testing::TempFolder folder;
  testing::writeFile(folder.path() + "font.ttf", "not a font");
  FontFiles files;
  for (FontFile& file : files) file.path = folder.path() + "font.ttf";
  PdfFonts fonts;
  std::string error;
  EXPECT_FALSE(fonts.open(files, &error));
  EXPECT_EQ(error, "cannot open the font " + folder.path() + "font.ttf");
}

}  // namespace
}  // namespace qor
