#ifndef QOR_CHECK_RUN_SUMMARY_H_
#define QOR_CHECK_RUN_SUMMARY_H_

#include <functional>
#include <string>
#include <vector>

#include "merge/run_result.h"
#include "settings/merge_options.h"
#include "settings/session.h"

namespace qor {

// What a run would do: the merge engine's own account and what its spool holds.
struct RunSummary {
  MergeRun run = MergeRun::kNone;
  bool ran = false;  // the engine ran (a temporary work folder could be made)
  RunResult result;
  long pages = 0;          // spool pages: letter pages or label sheets
  long documents = 0;      // letter documents (SEND lines)
  long mailed = 0;         // of them, those that name a mail address
  // Of those, the ones whose address the print program would not mail, so it prints them: how
  // many, and the first kNamedUnmailable addresses (UTF-8) in spool order.
  static constexpr size_t kNamedUnmailable = 10;
  long unmailable = 0;
  std::vector<std::string> unmailableAddresses;
  int16_t firstLabel = 0;  // PriEti
  std::string failure;     // why the engine could not run, when it did not
};

// Runs the merge engine as the merge program would, but with a fresh temporary folder as the
// work folder (the profiles it reads copied into it), so that the real spool, merge.tmp and
// QorMerge.ini stay as they are; then removes the folder. What the spool holds is counted as
// the engine writes it.
// `spool`, when given, is handed the spool's system path before the folder goes, on a thread of
// its own as soon as the file is closed, while the run goes on; the file keeps the spool's first
// `keptPages` pages (all of them when it is below 0), which is all that is written of it.
RunSummary summariseRun(const SessionEnvironment& session, const MergeOptions& options,
                        const Letterhead& letterhead, MergeRun run,
                        const std::function<void(const std::string&)>& spool = nullptr,
                        int64_t keptPages = -1);

// The summary as lines for people, each ending with LF. `held`: the print program's check
// before mail would hold the run's messages.
std::string describeRun(const RunSummary& summary, bool held = false);

}  // namespace qor

#endif  // QOR_CHECK_RUN_SUMMARY_H_
