#include "check/page_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

#include "base/text.h"
#include "platform/host_fs.h"
#include "paper/device_page.h"
#include "spool/spool_reader.h"

namespace qor {

namespace {

// A spool smaller than this is read by one reader.
constexpr uint64_t kSharedSpoolBytes = 16 * 1024 * 1024;

// Where a range of whole pages may begin near `from`: at a PAGE line right after a text line, so
// that nothing (a justification's fill) waits across the range's start; 0 when there is none
// within a window.
uint64_t pageStartNear(const std::string& hostPath, uint64_t from) {
  const int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::string window(256 * 1024, '\0');
  const ssize_t got = ::pread(fd, window.data(), window.size(), static_cast<off_t>(from));
  ::close(fd);
  if (got <= 0) return 0;
  window.resize(static_cast<size_t>(got));
  for (size_t at = window.find("\r\nPAGE"); at != std::string::npos;
       at = window.find("\r\nPAGE", at + 1)) {
    const size_t previous = window.rfind("\r\n", at == 0 ? 0 : at - 1);
    if (previous == std::string::npos || at == 0) continue;  // its line may begin before
    // A text line (it starts with the sign of its column) leaves nothing waiting.
    const char first = window[previous + 2];
    if (previous + 2 < at && (first == ' ' || first == '-')) return from + at + 2;
  }
  return 0;
}

}  // namespace

bool accountSpoolPages(const PageLayout& layout, const std::string& spoolPath, unsigned threads,
                       LayoutOverflow* overflow) {
  const auto blank = [](const SpoolCell& cell) { return cell.byte == ' '; };
  const std::string host = hostPathForLookup(spoolPath);
  struct stat st;
  const uint64_t size =
      ::stat(host.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  std::vector<uint64_t> starts = {0};
  if (threads > 1) {
    for (unsigned k = 1; k < threads; ++k) {
      const uint64_t at = pageStartNear(host, size / threads * k);
      if (at > starts.back()) starts.push_back(at);
    }
  }
  if (starts.size() == 1) {
    SpoolReader reader;
    if (!reader.open(spoolPath)) return false;
    SpoolPage page;
    while (reader.nextPage(&page)) layout.account(page.number, page.lines, blank, overflow);
    return true;
  }
  struct Range {
    bool read = false;
    int pages = 0;
    LayoutOverflow overflow;
  };
  std::vector<Range> ranges(starts.size());
  std::vector<std::thread> workers;
  for (size_t r = 0; r < starts.size(); ++r) {
    workers.emplace_back([&, r] {
      const uint64_t end = r + 1 < starts.size() ? starts[r + 1] : size;
      SpoolReader reader;
      ranges[r].read = reader.openRange(spoolPath, starts[r], end - starts[r]);
      SpoolPage page;
      while (ranges[r].read && reader.nextPage(&page)) {
        layout.account(page.number, page.lines, blank, &ranges[r].overflow);
        ranges[r].pages = page.number;
      }
    });
  }
  for (std::thread& w : workers) w.join();
  if (!ranges[0].read) return false;
  int pagesBefore = 0;
  for (const Range& range : ranges) {
    const LayoutOverflow& o = range.overflow;
    if (o.cells > 0) {
      if (overflow->cells == 0) overflow->firstPage = pagesBefore + o.firstPage;
      overflow->cells += o.cells;
      overflow->line = std::max(overflow->line, o.line);
      overflow->column = std::max(overflow->column, o.column);
    }
    pagesBefore += range.pages;
  }
  return true;
}

void checkPageGeometry(const SessionEnvironment& session, MergeRun run,
                       const std::string& spoolPath, FindingList& findings) {
  const std::string device = trimBlanks(session.Sortida);
  std::vector<Problem> problems;
  const PageLayout layout =
      devicePageLayout(session.workFolder, device, run == MergeRun::kLabels, &problems);
  for (const Problem& p : problems) findings.add(p.file, p.line, p.severity, p.message);
  // A label device that names no stock prints the sheets on its letter grid, as a line printer
  // prints continuous label forms: nothing to say about that.
  const std::string profile = session.workFolder + "QORPRINT.INI";

  // A large spool's pages are shared out among threads.
  struct stat st;
  const bool large = ::stat(hostPathForLookup(spoolPath).c_str(), &st) == 0 &&
                     static_cast<uint64_t>(st.st_size) >= kSharedSpoolBytes;
  const unsigned threads = std::min(8u, std::max(1u, std::thread::hardware_concurrency()));
  LayoutOverflow overflow;
  if (!accountSpoolPages(layout, spoolPath, large ? threads : 1, &overflow)) return;
  if (overflow.cells > 0) {
    findings.error(hostPathForLookup(profile), 0,
                   "the run's pages do not fit the paper of device " + device + ": " +
                       layout.describe(overflow, device));
  }
}

}  // namespace qor
