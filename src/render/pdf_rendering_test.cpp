/*
 * Renders small spools with writePreviewPdf and inspects the PDF from outside, with poppler's
 * pdfinfo, pdftotext and pdffonts. commandOutput runs a tool and wordEdges picks a word's position
 * out of its output. The fixture skips both tests when a tool is missing.
 */
#include "render/pdf_rendering.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <cstdlib>
#include <string>

#include "testing/installation.h"
#include "testing/test_spools.h"

namespace qor {
namespace {

using testing::interpretSpool;

// Returns what the command prints on standard output. A pipe that cannot be opened gives an empty
// string and the exit status is not looked at, so a failed tool shows as text that is not found.
std::string commandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// CMake's find_program marks a missing program with NOTFOUND.
bool found(const char* tool) { return std::string(tool).find("NOTFOUND") == std::string::npos; }

// The left and right edges pdftotext -bbox gives for `word`, in points; -1 when it is not there.
std::pair<double, double> wordEdges(const std::string& bbox, const std::string& word) {
  // Finds the end of the word first and goes back to its tag, so that only a whole word matches,
  // and the first such one counts.
  size_t end = bbox.find(">" + word + "</word>");
  size_t start = end == std::string::npos ? end : bbox.rfind("<word ", end);
  if (start == std::string::npos) return {-1, -1};
  std::string tag = bbox.substr(start, end - start);
  auto attribute = [&tag](const std::string& name) {
    size_t at = tag.find(name + "=\"");
    return at == std::string::npos ? -1 : std::atof(tag.c_str() + at + name.size() + 2);
  };
  return {attribute("xMin"), attribute("xMax")};
}

class PdfRenderingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!found(QOR_PDFINFO) || !found(QOR_PDFTOTEXT) || !found(QOR_PDFFONTS))
      GTEST_SKIP() << "poppler-utils missing";
  }
  testing::TempFolder folder_;
  Cp850ToUtf8 toUtf8_;
};

TEST_F(PdfRenderingTest, OneA4PagePerSpoolPageWithTheTextInItsColumns) {
  // Column 0 carries on where the last text ended, so the plain, bold and italic pieces must meet
  // without a gap. \x87 is the ç of code page 850 and must read back as the UTF-8 bytes c3 a7.
  Preview preview = interpretSpool({
      "DEVICEL1",
      "SENDa@b.cat,C:\\D\\1,Carta",
      "PAGE 66 ",
      "*@",
      "*e",
      " 0 ,, 2 ",
      " 83 ,Girona, 2 ",
      " 1 ,Benvolguda Fran\x87oise,, 0 ",
      "*b",
      " 0 ,important, 0 ",
      "*b",
      "*i",
      " 0 ,dimarts, 0 ",
      "*i",
      "*u",
      " 96 ,Z, 1 ",
      "*u",
      "PAGE 0 ",
      "PAGE 42 ",
      "*@e",
      "JUSN 20 \\-\\",
      " 1 ,Total, 1 ",
  });
  ASSERT_TRUE(preview.problems.empty());
  const std::string pdf = folder_.path() + "qorprint.pdf";
  std::string error;
  ASSERT_TRUE(writePreviewPdf(preview, toUtf8_, pdf, &error)) << error;

  std::string info = commandOutput(std::string(QOR_PDFINFO) + " " + pdf);
  EXPECT_NE(info.find("Pages:           3\n"), std::string::npos) << info;
  EXPECT_NE(info.find("(A4)"), std::string::npos) << info;

  std::string page1 = commandOutput(std::string(QOR_PDFTOTEXT) + " -f 1 -l 1 " + pdf + " -");
  EXPECT_NE(page1.find("Girona"), std::string::npos) << page1;
  EXPECT_NE(page1.find("Benvolguda Fran\xc3\xa7oise,importantdimarts"), std::string::npos) << page1;
  // The second page is the one from PAGE 0, so Total is looked for on page 3.
  std::string page3 = commandOutput(std::string(QOR_PDFTOTEXT) + " -f 3 -l 3 " + pdf + " -");
  EXPECT_NE(page3.find("Total--------------"), std::string::npos) << page3;

  // Columns 1 to 96 span the page between margins of half an inch.
  std::string bbox = commandOutput(std::string(QOR_PDFTOTEXT) + " -bbox -f 1 -l 1 " + pdf + " -");
  // About 5.45 points. Girona in column 83 has 82 columns before it and starts near 36 + 82 * 5.45
  // = 483; Z in column 96 ends at the right margin.
  const double column = (595.276 - 72) / 96;
  EXPECT_NEAR(wordEdges(bbox, "Girona").first, 36 + 82 * column, 0.5) << bbox;
  EXPECT_NEAR(wordEdges(bbox, "Z").second, 595.276 - 36, 0.5) << bbox;

  std::string fonts = commandOutput(std::string(QOR_PDFFONTS) + " " + pdf);
  // The blank after each name keeps the plain face from being found inside the name of the bold or
  // oblique one.
  for (const char* face : {"DejaVuSansMono ", "DejaVuSansMono-Bold ", "DejaVuSansMono-Oblique "}) {
    EXPECT_NE(fonts.find(face), std::string::npos) << face << "\n" << fonts;
  }
}

// The folder "missing" is not there, so creating the file fails before cairo is used.
TEST_F(PdfRenderingTest, SaysWhyWhenTheFileCannotBeWritten) {
  Preview preview = interpretSpool({"PAGE 1 ", " 1 ,x, 1 "});
  std::string error;
  EXPECT_FALSE(writePreviewPdf(preview, toUtf8_, folder_.path() + "missing/qorprint.pdf", &error));
  EXPECT_EQ(error, "cannot create the file");
}

}  // namespace
}  // namespace qor
