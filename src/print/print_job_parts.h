#ifndef QOR_PRINT_PRINT_JOB_PARTS_H_
#define QOR_PRINT_PRINT_JOB_PARTS_H_

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/code_page.h"
#include "paper/page_layout.h"
#include "render/pdf_fonts.h"
#include "spool/spool_reader.h"

namespace qor {

// The print job's PDF, written on several threads as consecutive documents of one job: cairo
// draws one document on one thread, at about a thousand pages a second, so a long job is cut
// into parts of `partPages` pages and each writer renders every `writers`-th part. Each writer
// reads the spool itself, from its start, and draws only the pages of its parts: reading the
// whole spool costs a small part of drawing it, and memory stays one page and one PDF per writer
// however long the spool is. A job of up to `partPages` pages is one document.
class PrintJobParts {
 public:
  // Pages of one part: a multiple of every sheet count a printer puts on one side or one sheet
  // (2, 4, 6, 8, 9, 10, 12, 16 pages a sheet, both sides), so that no sheet of the job is laid
  // out otherwise than it would be in one document.
  static constexpr long kPartPages = 5040;
  // The same for a run that mails: the mail begins once the job is printed, so its parts are
  // smaller, to spread even a short job over the writers.
  static constexpr long kMailRunPartPages = 720;

  // Which of the spool's pages the job holds.
  using PagePrinted = std::function<bool(const SpoolPage&)>;

  // Each part is written into a file of `workFolder` (a system path) without a name, as the
  // job is printed from its descriptors: nothing can be swapped into its place, and it goes
  // with the run however the run ends.
  PrintJobParts(const Cp850ToUtf8& toUtf8, PdfFontPool& fonts, std::string spoolPath,
                std::string workFolder, PageLayout layout, std::string title, int writers,
                long partPages, PagePrinted printed);
  ~PrintJobParts();
  PrintJobParts(const PrintJobParts&) = delete;
  PrintJobParts& operator=(const PrintJobParts&) = delete;

  // Starts the writers.
  void start();
  // Waits for the writers; then the parts' descriptors in job order, open until this object
  // goes, or false with the first failure in `error`.
  bool finish(std::vector<int>* parts, std::string* error);
  // True once every writer has ended, so that finish() returns at once.
  bool done() const;
  // The job's pages, as the writers counted them; known once finish() has returned.
  long pages() const { return pages_; }
  // The letter documents with a page in the job; known once finish() has returned.
  long documents() const { return documents_; }

 private:
  void write(int writer);
  void fail(const std::string& error);

  const Cp850ToUtf8& toUtf8_;
  PdfFontPool& fonts_;
  const std::string spoolPath_, workFolder_;
  const PageLayout layout_;
  const std::string title_;
  const int writers_;
  const long partPages_;
  const PagePrinted printed_;
  std::vector<std::thread> threads_;
  std::atomic<int> ended_{0};  // writers that have ended

  std::mutex mutex_;  // guards what follows
  long parts_ = 0;    // the parts the job has, as the writers counted them
  long pages_ = -1;   // the job's pages, as each writer counted them; -2 when they differ
  long documents_ = 0;
  std::vector<int> files_;  // by part; -1 for none yet
  std::string error_;
};

}  // namespace qor

#endif  // QOR_PRINT_PRINT_JOB_PARTS_H_
