// The spool reader and the renderers on a fuzzed spool: every page, however the spool asks for
// more, stays within a sheet; pages and page-less documents come in spool order; the problems
// name lines that were read; and the text, mail list and PDF writers take whatever pages come.

#include <cstdint>
#include <string>

#include "base/code_page.h"
#include "render/pdf_writer.h"
#include "render/text_rendering.h"
#include "spool/spool_reader.h"
#include "testing/fuzz_input.h"
#include "testing/installation.h"

namespace {

using qor::fuzz::require;

// Drawing is what costs; a few pages show every path through the PDF writer.
constexpr int kPdfPages = 8;

const qor::Cp850ToUtf8& toUtf8() {
  static const qor::Cp850ToUtf8 table;
  return table;
}

qor::PdfFontPool& fonts() {
  static qor::PdfFontPool pool;
  return pool;
}

void checkPage(const qor::SpoolPage& page) {
  require(page.lineCount >= 0 && page.lineCount <= qor::kSheetLines, "a page fits a sheet");
  require(page.lines.size() == static_cast<size_t>(page.lineCount),
          "a page has the lines of its length");
  for (const std::vector<qor::SpoolCell>& cells : page.lines) {
    require(cells.size() <= static_cast<size_t>(qor::kSheetColumns), "a line fits a sheet");
    for (const qor::SpoolCell& cell : cells) {
      require(cell.byte >= 32 && cell.byte != 127 && cell.byte != 255,
              "control bytes show as blanks");
      require((cell.attributes & ~(qor::kBold | qor::kUnderline | qor::kItalic)) == 0,
              "only the three attributes");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The font pool asks fontconfig once and cairo fills its caches once per process; doing it
  // here keeps them out of the leak check of the first input.
  qor::SpoolPage page;
  page.lineCount = 1;
  page.lines.resize(1);
  for (uint8_t attributes = 0; attributes < 8; ++attributes) {
    page.lines[0].push_back({'x', attributes});
  }
  std::string pdf;
  std::string error;
  qor::PdfWriter writer(toUtf8(), fonts());
  writer.beginMemory(&pdf, &error);
  writer.addPage(page);
  writer.finish(&error);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 256 * 1024) return 0;
  qor::testing::TempFolder dir;
  qor::testing::writeFile(dir.path() + "qorprint.tmp",
                          std::string(reinterpret_cast<const char*>(data), size));

  std::string text;
  std::string list;
  std::string pdf;
  std::string error;
  qor::TextWriter textWriter(toUtf8());
  qor::MailListWriter mailList(toUtf8());
  qor::PdfWriter pdfWriter(toUtf8(), fonts());
  require(textWriter.beginMemory(&text, &error) && mailList.beginMemory(&list, &error) &&
              pdfWriter.beginMemory(&pdf, &error),
          "memory outputs begin");

  qor::SpoolReader reader;
  int lastIndex = -1;  // the document of the latest page or page-less document
  reader.setPagelessDocumentHandler([&](const qor::SpoolDocument& document) {
    require(document.index > lastIndex, "page-less documents come in spool order");
    lastIndex = document.index;
    mailList.addPagelessDocument(document);
  });
  require(reader.open(dir.path() + "qorprint.tmp"), "a spool file opens");
  qor::SpoolPage page;
  int pages = 0;
  long lastPageLine = 0;
  for (;;) {
    for (const qor::Problem& problem : reader.takeProblems()) {
      require(problem.line >= 1 && problem.line <= reader.linesRead(),
              "a problem names a line read");
    }
    if (!reader.nextPage(&page)) break;
    checkPage(page);
    require(page.number == ++pages, "pages are numbered in turn");
    require(page.pageLine > lastPageLine, "pages come in spool order");
    lastPageLine = page.pageLine;
    require(page.document.index >= lastIndex, "a page belongs to the latest document");
    require(page.firstOfDocument == (page.document.index > lastIndex || pages == 1),
            "the first page of each document says so");
    lastIndex = page.document.index;
    textWriter.addPage(page);
    mailList.addPage(page);
    if (pages <= kPdfPages) pdfWriter.addPage(page);
  }
  require(textWriter.finish(&error) && mailList.finish(&error), "memory outputs finish");
  require(pdfWriter.finish(&error), "the PDF finishes");
  long feeds = 0;
  for (char c : text) feeds += c == '\f' ? 1 : 0;
  require(feeds == (pages > 0 ? pages - 1 : 0), "a form feed between pages");
  require(pdf.compare(0, 5, "%PDF-") == 0, "a PDF");
  return 0;
}
