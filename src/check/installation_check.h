#ifndef QOR_CHECK_INSTALLATION_CHECK_H_
#define QOR_CHECK_INSTALLATION_CHECK_H_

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
};
InstallationCheck checkInstallation(const EnvironmentLookup& env);

}  // namespace qor

#endif  // QOR_CHECK_INSTALLATION_CHECK_H_
