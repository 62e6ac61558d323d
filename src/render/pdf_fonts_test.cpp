#include "render/pdf_fonts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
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

// How many times the process maps `path`, as the kernel lists its mappings; -1 where it cannot.
int mappingsOf(const std::string& path) {
  std::ifstream maps("/proc/self/maps");
  if (!maps) return -1;
  int count = 0;
  std::string line;
  while (std::getline(maps, line)) {
    // A mapping is listed once per stretch of like protection; its offset tells them apart.
    std::istringstream fields(line);
    std::string range, mode, offset, device, inode, name;
    fields >> range >> mode >> offset >> device >> inode >> name;
    if (name == path && offset == "00000000") ++count;
  }
  return count;
}

// Every set draws from one mapping of each file, however many sets there are, and a set
// still draws once the pool that lent it is gone: its faces keep the bytes they read.
TEST(PdfFontPoolTest, SetsShareOneMappingOfEachFileThatOutlivesThePool) {
  FontFiles files;
  std::string error;
  ASSERT_TRUE(findFontFiles("DejaVu Sans Mono", &files, &error)) << error;
  if (mappingsOf(files[0].path) < 0) GTEST_SKIP() << "no /proc/self/maps here";
  std::vector<std::unique_ptr<PdfFonts>> sets;
  {
    PdfFontPool pool;
    ASSERT_TRUE(pool.ready()) << pool.error();
    for (int i = 0; i < 3; ++i) {
      sets.push_back(pool.take(&error));
      ASSERT_NE(sets.back(), nullptr) << error;
    }
    for (const FontFile& file : files) EXPECT_EQ(mappingsOf(file.path), 1) << file.path;
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 200, 50);
  cairo_t* cr = cairo_create(surface);
  for (const std::unique_ptr<PdfFonts>& set : sets) {
    for (int face = 0; face < 4; ++face) {
      cairo_set_font_face(cr, set->face(face));
      cairo_set_font_size(cr, 20);
      cairo_move_to(cr, 0, 30);
      cairo_show_text(cr, "Qualitat");
      cairo_text_extents_t extents;
      cairo_text_extents(cr, "0", &extents);
      EXPECT_GT(extents.x_advance, 0);
    }
  }
  EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  sets.clear();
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
  // Nor is an empty file, or none at all.
  testing::writeFile(folder.path() + "empty.ttf", "");
  for (const char* name : {"empty.ttf", "absent.ttf"}) {
    for (FontFile& file : files) file.path = folder.path() + name;
    PdfFonts none;
    EXPECT_FALSE(none.open(files, &error));
    EXPECT_EQ(error, "cannot open the font " + folder.path() + name);
  }
}

}  // namespace
}  // namespace qor
