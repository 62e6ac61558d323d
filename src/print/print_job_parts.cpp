#include "print/print_job_parts.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <utility>

#include "platform/error_text.h"
#include "platform/host_fs.h"
#include "print/document_queue.h"
#include "render/pdf_writer.h"

namespace qor {

PrintJobParts::PrintJobParts(const Cp850ToUtf8& toUtf8, PdfFontPool& fonts, std::string spoolPath,
                             std::string workFolder, PageLayout layout, std::string title,
                             int writers, long partPages, PagePrinted printed)
    : toUtf8_(toUtf8),
      fonts_(fonts),
      spoolPath_(std::move(spoolPath)),
      workFolder_(std::move(workFolder)),
      layout_(std::move(layout)),
      title_(std::move(title)),
      writers_(std::max(writers, 1)),
      partPages_(std::max(partPages, 1L)),
      printed_(std::move(printed)) {}

PrintJobParts::~PrintJobParts() {
  for (std::thread& thread : threads_) thread.join();
  for (const int fd : files_) {
    if (fd >= 0) ::close(fd);
  }
}

void PrintJobParts::start() {
  for (int i = 0; i < writers_; ++i) threads_.emplace_back([this, i] { write(i); });
}

void PrintJobParts::fail(const std::string& error) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (error_.empty()) error_ = error;
}

void PrintJobParts::write(int writer) {
  struct Ended {
    std::atomic<int>& count;
    ~Ended() { count.fetch_add(1); }
  } ended{ended_};
  SpoolReader reader;
  if (!reader.open(spoolPath_)) {
    fail("cannot read the spool " + spoolPath_);
    return;
  }
  PdfWriter pdf(toUtf8_, fonts_);
  pdf.setTitle(title_);
  pdf.setCreator("qorprint");
  pdf.setLayout(layout_);
  long current = -1;  // the part being written
  long printed = 0;  // the job's pages so far, this writer's or not
  long documents = 0;  // letter documents with a page in the job so far
  int lastDocument = -1;
  SpoolPage page;
  std::string error;
  while (reader.nextPage(&page)) {
    if (!printed_(page)) continue;
    if (page.document.index >= 0 && page.document.index != lastDocument) {
      lastDocument = page.document.index;
      ++documents;
    }
    const long part = printed++ / partPages_;
    if (part % writers_ != writer) continue;
    if (part != current) {
      if (current >= 0 && !pdf.finish(&error)) {
        fail(error);
        return;
      }
      const int fd = openUnnamedFile(hostPathForLookup(workFolder_));
      if (fd >= 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (files_.size() <= static_cast<size_t>(part)) files_.resize(part + 1, -1);
        files_[part] = fd;
      }
      if (fd < 0 || !pdf.beginDescriptor(fd, &error)) {
        fail(fd < 0 ? "cannot make a file in " + workFolder_ + ": " + errorText(errno) : error);
        return;
      }
      current = part;
    }
    pdf.addPage(page);
  }
  if (current >= 0 && !pdf.finish(&error)) {
    fail(error);
    return;
  }
  if (reader.readFailed()) fail("cannot read the spool " + spoolPath_);
  // What this writer freed goes back while the documents' workers draw on.
  releaseFreeMemory();
  std::lock_guard<std::mutex> lock(mutex_);
  parts_ = std::max(parts_, (printed + partPages_ - 1) / partPages_);
  pages_ = pages_ == -1 || pages_ == printed ? printed : -2;
  documents_ = documents;
}

bool PrintJobParts::done() const { return ended_.load() >= writers_; }

bool PrintJobParts::finish(std::vector<int>* parts, std::string* error) {
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
  if (!error_.empty()) {
    *error = error_;
    return false;
  }
  parts->clear();
  for (long part = 0; part < parts_; ++part) {
    if (static_cast<size_t>(part) >= files_.size() || files_[part] < 0) {
      *error = "a part of the job was not written";
      return false;
    }
    parts->push_back(files_[part]);
  }
  return true;
}

}  // namespace qor
