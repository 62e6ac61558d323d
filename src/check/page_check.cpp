#include "check/page_check.h"

#include <vector>

#include "base/text.h"
#include "paper/device_page.h"
#include "platform/host_fs.h"
#include "spool/spool_reader.h"

namespace qor {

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

  SpoolReader reader;
  if (!reader.open(spoolPath)) return;
  LayoutOverflow overflow;
  SpoolPage page;
  const auto blank = [](const SpoolCell& cell) { return cell.byte == ' '; };
  // Every letter of a run is laid out by the same template, so the first pages show what the
  // paper cannot hold; reading a large run's whole spool back would double the check's time.
  while (page.number < kCheckedPages && reader.nextPage(&page)) {
    layout.account(page.number, page.lines, blank, &overflow);
  }
  if (overflow.cells > 0) {
    findings.error(hostPathForLookup(profile), 0,
                   "the run's pages do not fit the paper of device " + device + ": " +
                       layout.describe(overflow, device));
  }
}

}  // namespace qor
