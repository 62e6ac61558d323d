/*
 * Renders small spools to PDF and looks at most of the results with poppler's pdfinfo, pdftotext
 * and pdffonts, so that page count, text, positions and fonts are checked from outside cairo.
 * Spool lines become pages through readSpool, a PdfWriter takes the pages between a begin call and
 * finish, and the tools' output is searched for the expected strings. The fixture gives each test
 * a fresh temporary folder, code page table and font pool; the writers are locals of the tests or
 * their threads, so the table and the pool outlive them.
 */
#include "render/pdf_writer.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "testing/installation.h"
#include "testing/test_spools.h"

namespace qor {
namespace {

using testing::commandOutput;
using testing::readSpool;

// The tool paths are macros from the build; one that holds NOTFOUND, as CMake marks a failed
// search, counts as a missing tool.
bool found(const char* tool) { return std::string(tool).find("NOTFOUND") == std::string::npos; }

// The left and right edges pdftotext -bbox gives for `word`, in points; -1 when it is not there.
std::pair<double, double> wordEdges(const std::string& bbox, const std::string& word) {
  // The bracket before and the closing tag after make this match a whole word, so "Z" is not found
  // inside a longer one; rfind then goes back to the tag that opens it, where the edges are.
  size_t end = bbox.find(">" + word + "</word>");
  size_t start = end == std::string::npos ? end : bbox.rfind("<word ", end);
  if (start == std::string::npos) return {-1, -1};
  std::string tag = bbox.substr(start, end - start);
  auto attribute = [&tag](const std::string& name) {
    size_t at = tag.find(name + "=\"");
    // Skips the name, the equals sign and the opening quote, hence the 2; atof stops by itself at
    // the closing quote.
    return at == std::string::npos ? -1 : std::atof(tag.c_str() + at + name.size() + 2);
  };
  return {attribute("xMin"), attribute("xMax")};
}

// Writes the pages of `spool` into a PDF file.
bool writePdf(const testing::ReadSpool& spool, const Cp850ToUtf8& toUtf8, PdfFontPool& fonts,
              const std::string& path, std::string* error) {
  PdfWriter writer(toUtf8, fonts);
  if (!writer.beginFile(path, error)) return false;
  for (const SpoolPage& page : spool.pages) writer.addPage(page);
  return writer.finish(error);
}

class PdfWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so a host without the tools reports
    // skipped tests, not failures.
    if (!found(QOR_PDFINFO) || !found(QOR_PDFTOTEXT) || !found(QOR_PDFFONTS))
      GTEST_SKIP() << "poppler-utils missing";
  }
  testing::TempFolder folder_;
  Cp850ToUtf8 toUtf8_;
  PdfFontPool fonts_;
};

TEST_F(PdfWriterTest, OneA4PagePerSpoolPageWithTheTextInItsColumns) {
  testing::ReadSpool spool = readSpool({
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
  ASSERT_TRUE(spool.problems.empty());
  const std::string pdf = folder_.path() + "qorprint.pdf";
  std::string error;
  ASSERT_TRUE(writePdf(spool, toUtf8_, fonts_, pdf, &error)) << error;

  std::string info = commandOutput(std::string(QOR_PDFINFO) + " " + pdf);
  // Three PAGE lines make three sheets: PAGE 0 has no lines but still takes one, which is why the
  // text of PAGE 42 is looked for on page 3.
  EXPECT_NE(info.find("Pages:           3\n"), std::string::npos) << info;
  EXPECT_NE(info.find("(A4)"), std::string::npos) << info;

  std::string page1 = commandOutput(std::string(QOR_PDFTOTEXT) + " -f 1 -l 1 " + pdf + " -");
  EXPECT_NE(page1.find("Girona"), std::string::npos) << page1;
  // Byte 0x87 of code page 850 comes out as the UTF-8 pair C3 A7. The bold and italic pieces have
  // column 0, which goes on where the last piece ended, so a change of face must leave no gap in
  // the extracted text.
  EXPECT_NE(page1.find("Benvolguda Fran\xc3\xa7oise,importantdimarts"), std::string::npos) << page1;
  std::string page3 = commandOutput(std::string(QOR_PDFTOTEXT) + " -f 3 -l 3 " + pdf + " -");
  // Total takes columns 1 to 5 and JUSN 20 fills up to, not including, column 20: 14 dashes in
  // columns 6 to 19.
  EXPECT_NE(page3.find("Total--------------"), std::string::npos) << page3;

  // Columns 1 to 96 span the page between margins of half an inch.
  std::string bbox = commandOutput(std::string(QOR_PDFTOTEXT) + " -bbox -f 1 -l 1 " + pdf + " -");
  // A4 is 595.276 points wide; less two margins of 36 that leaves 523.276, or about 5.45 points a
  // column.
  const double column = (595.276 - 72) / 96;
  // Column 83 has 82 columns before it, so Girona starts near 36 + 82 * 5.45 = 483 points; Z fills
  // column 96, so its right edge meets the margin at 559.3.
  EXPECT_NEAR(wordEdges(bbox, "Girona").first, 36 + 82 * column, 0.5) << bbox;
  EXPECT_NEAR(wordEdges(bbox, "Z").second, 595.276 - 36, 0.5) << bbox;

  std::string fonts = commandOutput(std::string(QOR_PDFFONTS) + " " + pdf);
  // The blank after each name keeps the regular face from being found inside the name of the bold
  // or oblique one.
  for (const char* face : {"DejaVuSansMono ", "DejaVuSansMono-Bold ", "DejaVuSansMono-Oblique "}) {
    EXPECT_NE(fonts.find(face), std::string::npos) << face << "\n" << fonts;
  }
}

TEST_F(PdfWriterTest, SaysWhyWhenTheFileCannotBeWritten) {
  testing::ReadSpool spool = readSpool({"PAGE 1 ", " 1 ,x, 1 "});
  std::string error;
  // The folder "missing" was not made, so the temporary file cannot be created and begin fails
  // before a page is added.
  EXPECT_FALSE(writePdf(spool, toUtf8_, fonts_, folder_.path() + "missing/qorprint.pdf", &error));
  EXPECT_EQ(error, "cannot create the file");
}

// A PDF is whole or not there: an earlier one stays until the new one is finished, a link in
// its place is replaced and its target left alone, and a memory PDF is the same document.
TEST_F(PdfWriterTest, ReplacesTheFileWholeAndWritesIntoMemory) {
  testing::ReadSpool spool = readSpool({"PAGE 1 ", " 1 ,Hola, 1 "});
  const std::string path = folder_.path() + "qorprint.pdf";
  testing::writeFile(folder_.path() + "target", "precious");
  ASSERT_EQ(::symlink((folder_.path() + "target").c_str(), path.c_str()), 0);
  std::string error;
  {
    PdfWriter writer(toUtf8_, fonts_);
    ASSERT_TRUE(writer.beginFile(path, &error)) << error;
    writer.addPage(spool.pages[0]);
    // Dropped unfinished: nothing changes.
  }
  // Read through the link, which must still be in place after the dropped writer.
  EXPECT_EQ(testing::readFile(path), "precious");
  ASSERT_TRUE(writePdf(spool, toUtf8_, fonts_, path, &error)) << error;
  EXPECT_EQ(testing::readFile(folder_.path() + "target"), "precious");
  struct stat st;
  // lstat, because stat would follow a link and report the regular file behind it.
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_NE(commandOutput(std::string(QOR_PDFTOTEXT) + " " + path + " -").find("Hola"),
            std::string::npos);

  // Declared before the writer, which keeps a pointer to it until finish.
  std::string memory;
  PdfWriter writer(toUtf8_, fonts_);
  ASSERT_TRUE(writer.beginMemory(&memory, &error));
  writer.addPage(spool.pages[0]);
  writer.addPage(spool.pages[0]);
  ASSERT_TRUE(writer.finish(&error)) << error;
  EXPECT_EQ(writer.pageCount(), 2);
  testing::writeFile(folder_.path() + "memory.pdf", memory);
  EXPECT_NE(commandOutput(std::string(QOR_PDFINFO) + " " + folder_.path() + "memory.pdf")
                .find("Pages:           2\n"),
            std::string::npos);
}

// The print program renders attachments on all cores, one writer a thread, each with its own
// fonts from one pool: the documents are the same, and under the thread sanitizer our side
// shares nothing unlocked. What cairo shares inside is for qor_render_stress (stress/) to show.
TEST_F(PdfWriterTest, WritersOnSeveralThreadsMakeTheSameDocuments) {
  std::vector<std::string> lines = {"PAGE 20 "};
  for (int i = 0; i < 20; ++i) {
    lines.push_back("*b");
    lines.push_back(" 1 ,L\xa1nia " + std::to_string(i) + ", 0 ");
    lines.push_back("*b");
    lines.push_back("*i");
    lines.push_back(" 0 , cursiva, 1 ");
    lines.push_back("*i");
  }
  testing::ReadSpool spool = readSpool(lines);
  // Sized before the threads start: each thread writes to its own element by reference, and
  // growing the vectors later would move the elements.
  std::vector<std::string> pdfs(4);
  std::vector<std::string> errors(4);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < pdfs.size(); ++t) {
    // The index is captured by value because the loop changes t while the thread runs.
    threads.emplace_back([&, t] {
      PdfWriter writer(toUtf8_, fonts_);
      if (!writer.beginMemory(&pdfs[t], &errors[t])) return;
      for (int copy = 0; copy < 10; ++copy) writer.addPage(spool.pages[0]);
      writer.finish(&errors[t]);
    });
  }
  // The strings and errors belong to the threads until they are joined; only then may the checks
  // read them.
  for (std::thread& thread : threads) thread.join();
  std::string first;
  for (size_t t = 0; t < pdfs.size(); ++t) {
    ASSERT_EQ(errors[t], "") << t;
    const std::string path = folder_.path() + std::to_string(t) + ".pdf";
    testing::writeFile(path, pdfs[t]);
    std::string text = commandOutput(std::string(QOR_PDFTOTEXT) + " " + path + " -");
    EXPECT_NE(text.find("L\xc3\xadnia 19 cursiva"), std::string::npos) << text;
    if (t == 0) first = text;
    // The extracted text is compared and not the bytes, since a PDF can carry the time it was
    // made.
    EXPECT_EQ(text, first) << t;
  }
}

}  // namespace
}  // namespace qor
