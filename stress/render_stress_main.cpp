// Renders many documents of varying page lengths into PDFs on more threads than there are cores,
// over and over for a bounded time, while one more thread writes a long PDF the way a print job
// does, and checks every PDF against the same document rendered alone. Renderers that share font
// state inside cairo abort here (cairo_scaled_font_destroy's cache_frozen assertion) or make a
// different PDF; the thread sanitizer cannot see that, since cairo is not built with it. CI runs
// it for a bounded time as a smoke run (ctest: render_stress).
//
//   qor_render_stress [--seconds N] [--threads N]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/code_page.h"
#include "render/pdf_fonts.h"
#include "render/pdf_writer.h"
#include "spool/spool_reader.h"

namespace qor {
namespace {

constexpr const char* kUsage =
    "usage: qor_render_stress [--seconds N] [--threads N]\n"
    "\n"
    "Renders generated documents into PDFs on N threads (default: twice the cores) for N\n"
    "seconds (default 20) and checks each against the same document rendered alone.\n"
    "Exit status: 0 when every PDF was as rendered alone, 1 otherwise; an abort inside the\n"
    "renderer ends the process.\n";

constexpr int kDocuments = 256;

using Clock = std::chrono::steady_clock;

// One-page notes on pages of the lengths letters have, one in three with a line of text in any
// of the four faces, underlined or not, with accented letters and box drawing bytes. Documents
// this light keep threads beginning documents, and taking up and dropping the same fonts, as
// fast as they can, which is where shared fonts fail: with fuller pages or more of them a thread
// spends its time drawing instead, and the same run on the renderer that shared cairo's fonts
// failed far less often (0 of 7 runs of 25 s with an eighth of the documents two to four pages
// long, against 6 of 20 with these).
std::vector<SpoolPage> makeDocument(int index) {
  std::mt19937 random(static_cast<unsigned>(index) * 7919u + 17u);
  static const int kPageLines[] = {66, 66, 64, 42, 20};
  static const char* kWords[] = {"Benvolguda", "Fran\x87oise", "import", "\x85s", "dimarts",
                                 "Girona",     "Total",        "\xa4o",  "\xc4\xc4\xc4", "48,50"};
  std::vector<SpoolPage> pages(1);
  SpoolPage& page = pages[0];
  page.number = 1;
  page.lineCount = kPageLines[random() % 5];
  page.lines.resize(page.lineCount);
  page.document.index = index;
  page.firstOfDocument = true;
  if (random() % 3 == 0) {
    std::vector<SpoolCell>& line = page.lines[0];
    int column = static_cast<int>(random() % 8);
    uint8_t attributes = 0;
    while (column < 90) {
      if (random() % 5 == 0) attributes = static_cast<uint8_t>(random() % 8);
      const char* word = kWords[random() % (sizeof kWords / sizeof *kWords)];
      line.resize(column);
      for (const char* c = word; *c != '\0'; ++c) {
        line.push_back({static_cast<unsigned char>(*c), attributes});
      }
      line.push_back({' ', attributes});
      column = static_cast<int>(line.size());
    }
  }
  return pages;
}

// The PDF with its dates blanked: they are the only bytes that differ between two renderings
// of one document.
std::string withoutDates(std::string pdf) {
  for (size_t at = pdf.find("Date ("); at != std::string::npos; at = pdf.find("Date (", at + 1)) {
    for (size_t c = at + 6; c < pdf.size() && pdf[c] != ')'; ++c) pdf[c] = '0';
  }
  return pdf;
}

class Stress {
 public:
  Stress(const Cp850ToUtf8& toUtf8, PdfFontPool& fonts) : toUtf8_(toUtf8), fonts_(fonts) {
    for (int d = 0; d < kDocuments; ++d) documents_.push_back(makeDocument(d));
  }

  // Each document, and the job of them all, rendered on this thread alone.
  bool prepare() {
    std::string error;
    for (const std::vector<SpoolPage>& pages : documents_) {
      std::string pdf;
      if (!render({&pages}, &pdf, &error)) break;
      alone_.push_back(withoutDates(pdf));
    }
    std::vector<const std::vector<SpoolPage>*> all;
    for (const std::vector<SpoolPage>& pages : documents_) all.push_back(&pages);
    std::string job;
    if (alone_.size() == documents_.size() && render(all, &job, &error)) {
      jobAlone_ = withoutDates(job);
      return true;
    }
    std::fprintf(stderr, "qor_render_stress: error: cannot render on one thread: %s\n",
                 error.c_str());
    return false;
  }

  void worker(unsigned seed, Clock::time_point end) {
    std::mt19937 random(seed);
    while (Clock::now() < end) {
      const int d = static_cast<int>(random() % kDocuments);
      std::string pdf, error;
      if (!render({&documents_[d]}, &pdf, &error)) {
        fail("document " + std::to_string(d) + " cannot be rendered: " + error);
      } else if (withoutDates(pdf) != alone_[d]) {
        fail("document " + std::to_string(d) + " differs from the document rendered alone");
      }
      documentsDone_ += 1;
      pagesDone_ += static_cast<long>(documents_[d].size());
    }
  }

  void job(Clock::time_point end) {
    std::vector<const std::vector<SpoolPage>*> all;
    long pages = 0;
    for (const std::vector<SpoolPage>& document : documents_) {
      all.push_back(&document);
      pages += static_cast<long>(document.size());
    }
    while (Clock::now() < end) {
      std::string pdf, error;
      if (!render(all, &pdf, &error)) {
        fail("the job cannot be rendered: " + error);
      } else if (withoutDates(pdf) != jobAlone_) {
        fail("the job differs from the job rendered alone");
      }
      jobsDone_ += 1;
      pagesDone_ += pages;
    }
  }

  long documentsDone() const { return documentsDone_; }
  long pagesDone() const { return pagesDone_; }
  long jobsDone() const { return jobsDone_; }
  bool failed() const { return failed_; }

 private:
  bool render(const std::vector<const std::vector<SpoolPage>*>& documents, std::string* pdf,
              std::string* error) {
    PdfWriter writer(toUtf8_, fonts_);
    if (!writer.beginMemory(pdf, error)) return false;
    for (const std::vector<SpoolPage>* pages : documents) {
      for (const SpoolPage& page : *pages) writer.addPage(page);
    }
    return writer.finish(error);
  }

  void fail(const std::string& what) {
    if (!failed_.exchange(true)) {
      std::fprintf(stderr, "qor_render_stress: error: %s\n", what.c_str());
    }
  }

  const Cp850ToUtf8& toUtf8_;
  PdfFontPool& fonts_;
  std::vector<std::vector<SpoolPage>> documents_;
  std::vector<std::string> alone_;
  std::string jobAlone_;
  std::atomic<long> documentsDone_{0}, pagesDone_{0}, jobsDone_{0};
  std::atomic<bool> failed_{false};
};

int run(int argc, char** argv) {
  double seconds = 20;
  int threads = 2 * static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if ((argument == "--seconds" || argument == "--threads") && i + 1 < argc) {
      const double value = std::atof(argv[++i]);
      if (!(value > 0)) {
        std::fprintf(stderr, "qor_render_stress: error: %s wants a positive number\n",
                     argument.c_str());
        return 2;
      }
      if (argument == "--seconds") {
        seconds = value;
      } else {
        threads = static_cast<int>(value);
      }
      continue;
    }
    std::fprintf(stderr, "qor_render_stress: error: unknown argument \"%s\": see --help\n",
                 argument.c_str());
    return 2;
  }
  const Cp850ToUtf8 toUtf8;
  PdfFontPool fonts;
  if (!toUtf8.ready() || !fonts.ready()) {
    std::fprintf(stderr, "qor_render_stress: error: %s\n",
                 toUtf8.ready() ? fonts.error().c_str() : "iconv cannot convert code page 850");
    return 1;
  }
  Stress stress(toUtf8, fonts);
  if (!stress.prepare()) return 1;
  const Clock::time_point start = Clock::now();
  const Clock::time_point end =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  std::vector<std::thread> running;
  running.emplace_back([&] { stress.job(end); });
  for (int t = 0; t < threads; ++t) {
    running.emplace_back([&, t] { stress.worker(static_cast<unsigned>(t) + 1, end); });
  }
  for (std::thread& thread : running) thread.join();
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("qor_render_stress: %ld document(s) and %ld job(s), %ld page(s), on %d+1 threads "
              "in %.1f s%s\n",
              stress.documentsDone(), stress.jobsDone(), stress.pagesDone(), threads, took,
              stress.failed() ? "" : ": every PDF as rendered alone");
  return stress.failed() ? 1 : 0;
}

}  // namespace
}  // namespace qor

int main(int argc, char** argv) { return qor::run(argc, argv); }
