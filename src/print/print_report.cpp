#include "print/print_report.h"

namespace qor {

void PrintReport::problem(const std::string& where, const std::string& what) {
  std::lock_guard<std::mutex> lock(mutex_);
  clearLine();
  err_ << "qorprint: " << (where.empty() ? "" : where + ": ") << "error: " << what << "\n";
  ++problems_;
}

void PrintReport::line(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  clearLine();
  err_ << "qorprint: " << text << "\n";
}

void PrintReport::progress(bool terminal, const std::string& text) {
  if (!terminal) return;
  std::lock_guard<std::mutex> lock(mutex_);
  auto now = std::chrono::steady_clock::now();
  if (shown_ && now - lastShown_ < std::chrono::milliseconds(250)) return;
  lastShown_ = now;
  shown_ = true;
  err_ << "\rqorprint: " << text << "\x1b[K" << std::flush;
}

int PrintReport::problems() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return problems_;
}

void PrintReport::clearLine() {
  if (shown_) err_ << "\r\x1b[K";
  shown_ = false;
}

}  // namespace qor
