#ifndef QOR_PRINT_RUN_GUARD_H_
#define QOR_PRINT_RUN_GUARD_H_

#include <functional>
#include <ostream>
#include <string>

#include "settings/session.h"

namespace qor {

// Tells the guard that the run has done what makes its messages stand: its job is printed, or it
// has none, and what it added to the outbox is to be sent from here on.
using RunCommitted = std::function<void()>;

// What the guard needs to know to finish a run in its place.
struct GuardedRun {
  SessionEnvironment session;
  std::string previewSetting;  // QORPREVIEW
  bool committedFromStart = false;  // a resending run: its messages stand from the start
};

// Runs `run` in a child process of its own and waits for it, so that nothing a worker meets is
// the end of the run: an abort inside a library (cairo's assertions), a crash or a signal ends
// the child only, and this process finishes the run as a failed run is finished. The temporary
// files the run was writing are removed (the job's PDF, the outbox's, the archive's of the
// spool's documents, the preview's); the messages the run added are taken back out of the outbox
// when it had not yet committed, so that running it again does the whole of it once, and else
// wait in pendents/ for qorprint --resend, those it was sending included; and the report says
// so. A child that ends by itself gives its own exit status. Call it before any thread starts.
// Returns the exit status.
int runGuarded(const GuardedRun& guarded, std::ostream& err,
               const std::function<int(const RunCommitted& committed)>& run);

}  // namespace qor

#endif  // QOR_PRINT_RUN_GUARD_H_
