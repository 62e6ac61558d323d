#include "print/print_report.h"

#include "base/visible_text.h"

namespace qor {
namespace {

// The report's own line breaks stay; every other control, from a reply or a spool, is escaped.
std::string shown(const std::string& text) {
  std::string out;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    out += visibleText(std::string_view(text).substr(start, end - start)) + "\n";
  }
  return out + visibleText(std::string_view(text).substr(start));
}

}  // namespace

void PrintReport::problem(const Problem& problem) {
  std::lock_guard<std::mutex> lock(mutex_);
  clearLine();
  // A problem may quote a server's reply or a spool's bytes: none reaches the terminal as a
  // control.
  Problem escaped = problem;
  escaped.file = shown(problem.file);
  escaped.message = shown(problem.message);
  err_ << formatProblem("qorprint", escaped) << "\n";
  ++problems_;
}

void PrintReport::problem(const std::string& where, const std::string& what) {
  Problem p;
  p.file = where;
  p.message = what;
  problem(p);
}

void PrintReport::warning(const std::string& where, const std::string& what) {
  Problem p;
  p.file = shown(where);
  p.message = shown(what);
  p.severity = Severity::kWarning;
  std::lock_guard<std::mutex> lock(mutex_);
  clearLine();
  err_ << formatProblem("qorprint", p) << "\n";
}

void PrintReport::line(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  clearLine();
  err_ << "qorprint: " << shown(text) << "\n";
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
