#ifndef QOR_PRINT_PRINT_RUN_H_
#define QOR_PRINT_PRINT_RUN_H_

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "base/problem.h"
#include "settings/session.h"

namespace qor {

// In correu/, while a run mails: the digest of the spool whose job it printed before every
// message was written. Left by a run that stopped, it keeps the next run of that spool from
// printing the job again while it writes and mails the rest.
inline constexpr const char* kPrintedJobNote = ".feina-impresa";

// Reads the spool qorprint.tmp of the session's work folder one page at a time and, as
// QORPRINT.INI asks, prints its pages as one PDF job through CUPS (the device "P" is the screen:
// the preview's files instead of a job), mails the documents with an address through the work
// folder's outbox, and archives every document's PDF under DOCUMENT\ in the root folder. When
// the merge program says (QORMERGE_RUN in `env`) that its run wrote no whole spool, nothing is
// printed or mailed. Problems and counts go to `err`, a progress line too when `terminal`.
// Returns the exit status: 0 when everything asked was done, 1 otherwise.
//
// Before any message of the run is written, `gate` (when set) checks the run as the
// installation check does; when it finds anything, the run's messages go to the outbox's
// retinguts/ (held) and none of them is sent, while printing goes on as usual.
//
// `committed` (when set) is called once the job is printed, or there is none, and the messages
// are about to be sent, while the rest may still be written: a run that ends before then is to
// have its messages taken back.
using MailGate = std::function<std::vector<Problem>()>;
int printSpool(const SessionEnvironment& session, const EnvironmentLookup& env, bool terminal,
               std::ostream& err, const MailGate& gate = nullptr,
               const std::function<void()>& committed = nullptr);

// What a resending run takes besides the pending messages.
struct ResendOptions {
  bool held = false;     // the messages the check before mail held (--held)
  bool repeats = false;  // the repeats, which are then sent all the same (--again)
  // A refused message (its .eml's path or name) to send again to `readdressTo` (--to).
  std::string readdressTo, refusedMessage;
};

// Sends the outbox's pending messages and nothing else; reports and returns as printSpool.
int resendOutbox(const SessionEnvironment& session, const ResendOptions& options, bool terminal,
                 std::ostream& err);

// Prints the documents of refused or held messages (each an .eml's path or name) on the
// terminal's device, each as a job of its own and once: a message printed moves to impresos/.
int printMessages(const SessionEnvironment& session, const std::vector<std::string>& messages,
                  std::ostream& err);

}  // namespace qor

#endif  // QOR_PRINT_PRINT_RUN_H_
