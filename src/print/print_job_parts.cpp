#include "print/print_job_parts.h"

#include <algorithm>
#include <utility>

#include "platform/host_fs.h"
#include "render/pdf_writer.h"

namespace qor {

PrintJobParts::PrintJobParts(const Cp850ToUtf8& toUtf8, PdfFontPool& fonts, std::string spoolPath,
                             std::string firstPath, PageLayout layout, std::string title,
                             int writers, PagePrinted printed)
    : toUtf8_(toUtf8),
      fonts_(fonts),
      spoolPath_(std::move(spoolPath)),
      firstPath_(std::move(firstPath)),
      layout_(std::move(layout)),
      title_(std::move(title)),
      writers_(std::max(writers, 1)),
      printed_(std::move(printed)) {}

PrintJobParts::~PrintJobParts() {
  for (std::thread& thread : threads_) thread.join();
}

void PrintJobParts::start() {
  for (int i = 0; i < writers_; ++i) threads_.emplace_back([this, i] { write(i); });
}

std::string PrintJobParts::partPath(long part) const {
  if (part == 0) return firstPath_;
  const size_t dot = firstPath_.rfind(".pdf");
  return firstPath_.substr(0, dot) + "-" + std::to_string(part + 1) + firstPath_.substr(dot);
}

void PrintJobParts::fail(const std::string& error) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (error_.empty()) error_ = error;
}

void PrintJobParts::write(int writer) {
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
  SpoolPage page;
  std::string error;
  while (reader.nextPage(&page)) {
    if (!printed_(page)) continue;
    const long part = printed++ / kPartPages;
    if (part % writers_ != writer) continue;
    if (part != current) {
      if (current >= 0 && !pdf.finish(&error)) {
        fail(error);
        return;
      }
      if (!pdf.beginFile(partPath(part), &error)) {
        fail(error);
        return;
      }
      current = part;
      std::lock_guard<std::mutex> lock(mutex_);
      begun_ = std::max(begun_, part + 1);
    }
    pdf.addPage(page);
  }
  if (current >= 0 && !pdf.finish(&error)) {
    fail(error);
    return;
  }
  if (reader.readFailed()) fail("cannot read the spool " + spoolPath_);
  std::lock_guard<std::mutex> lock(mutex_);
  parts_ = std::max(parts_, (printed + kPartPages - 1) / kPartPages);
}

bool PrintJobParts::finish(std::vector<std::string>* paths, std::string* error) {
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
  if (!error_.empty()) {
    *error = error_;
    remove();
    return false;
  }
  paths->clear();
  for (long part = 0; part < parts_; ++part) paths->push_back(hostPathForLookup(partPath(part)));
  return true;
}

void PrintJobParts::remove() {
  for (long part = 0; part < begun_; ++part) removeFile(partPath(part));
}

}  // namespace qor
