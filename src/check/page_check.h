#ifndef QOR_CHECK_PAGE_CHECK_H_
#define QOR_CHECK_PAGE_CHECK_H_

#include <string>

#include "check/finding.h"
#include "paper/page_layout.h"
#include "settings/merge_options.h"
#include "settings/session.h"

namespace qor {

// Checks how a run's pages lie on its device's paper, by the print program's own layout: the
// device's page setup in QORPRINT.INI, for a label run the label grid of
// QorMerge.ini against the stock the device names, and every page of the spool at `spoolPath`
// (the one the run wrote) against the paper: what falls off it, with the setting that would fit.
void checkPageGeometry(const SessionEnvironment& session, MergeRun run,
                       const std::string& spoolPath, FindingList& findings);

// Accounts every page of the spool at `spoolPath` against `layout`, as one reader reading it
// from its start would. With `threads` above 1 the pages are shared out, each thread reading a
// range of whole pages of its own (a page lays itself out alone, from its top left; a range
// starts at a PAGE line right after a text line, so that no justification waits across it), and
// what they find is put together in page order. False when the spool cannot be read.
bool accountSpoolPages(const PageLayout& layout, const std::string& spoolPath, unsigned threads,
                       LayoutOverflow* overflow);

}  // namespace qor

#endif  // QOR_CHECK_PAGE_CHECK_H_
