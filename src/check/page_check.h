#ifndef QOR_CHECK_PAGE_CHECK_H_
#define QOR_CHECK_PAGE_CHECK_H_

#include <string>

#include "check/finding.h"
#include "settings/merge_options.h"
#include "settings/session.h"

namespace qor {

// The pages of a run's spool that checkPageGeometry reads: the first ones, which the same
// template and options lay out as all the others.
inline constexpr int kCheckedPages = 2000;

// Checks how a run's pages lie on its device's paper, by the print program's own layout: the
// device's page setup in QORPRINT.INI, for a label run the label grid of
// QorMerge.ini against the stock the device names, and the pages of the spool at `spoolPath`
// (the one the run wrote; its first kCheckedPages, which may be all it holds) against the
// paper: what falls off it, with the setting that would fit.
void checkPageGeometry(const SessionEnvironment& session, MergeRun run,
                       const std::string& spoolPath, FindingList& findings);

}  // namespace qor

#endif  // QOR_CHECK_PAGE_CHECK_H_
