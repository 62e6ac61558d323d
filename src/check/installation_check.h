#ifndef QOR_CHECK_INSTALLATION_CHECK_H_
#define QOR_CHECK_INSTALLATION_CHECK_H_

#include <functional>

#include "check/finding.h"
#include "check/run_summary.h"
#include "settings/session.h"

namespace qor {

// The whole check of an installation as the merge program would find it through `env`: the
// environment and folders, the profiles, and for the run that Opcio names the data source, the
// template with its includes and the record languages; then the run itself, tried in a
// temporary folder.
struct InstallationCheck {
  FindingList findings;
  RunSummary summary;
  // The print program's check before mail would hold the run's messages: an error among the
  // findings of the data source, the template, the records and the mail bodies.
  bool mailHeld = false;
  bool mailDryRun = false;  // [Correu] names no server
};
// Whether the print service takes jobs for `destination` (a CUPS queue, or a printer URI), and
// why not; a program built without the print service gives none, and queues go unchecked.
using QueueCheck = std::function<bool(const std::string& destination, std::string* why)>;

// `progress`, when given, hears what the check is doing, for a progress line.
InstallationCheck checkInstallation(const EnvironmentLookup& env,
                                    const std::function<void(const char*)>& progress = nullptr,
                                    const QueueCheck& queues = nullptr);

}  // namespace qor

#endif  // QOR_CHECK_INSTALLATION_CHECK_H_
