#ifndef QOR_CHECK_PRINT_PROFILE_CHECK_H_
#define QOR_CHECK_PRINT_PROFILE_CHECK_H_

#include <functional>
#include <string>

#include "check/finding.h"
#include "settings/session.h"

namespace qor {

// Checks what [Correu] of QORPRINT.INI asks of the print program's mail, in the print program's
// own words: the sender is a plausible address, the server is an smtp:// or smtps:// URL with no
// user or password in it (empty: a dry run, said in the facts), and the credentials file is a private regular file
// that can be read. The bodies are checkMailBodies' (mail_check.h).
struct PrintProfileFacts {
  bool dryRun = false;  // [Correu] names no server: the messages are written, never sent
};
PrintProfileFacts checkPrintProfile(const SessionEnvironment& session, FindingList& findings);

// Checks that the print service takes jobs for the terminal's device (Sortida), as [Impressores]
// of QORPRINT.INI maps it to a queue; `accepts` asks the print service.
void checkPrintQueue(const SessionEnvironment& session,
                     const std::function<bool(const std::string&, std::string*)>& accepts,
                     FindingList& findings);

}  // namespace qor

#endif  // QOR_CHECK_PRINT_PROFILE_CHECK_H_
