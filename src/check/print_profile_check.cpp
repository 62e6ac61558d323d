/*
 * Judges where a run's output would go, on paper and by mail. checkPrintQueue() resolves the
 * device to a destination and leaves the verdict to the caller's accepts function;
 * checkPrintProfile() goes through the sender, the server and the credentials file of [Correu].
 * The two share no state and need no order between them. In the second, a wrong sender or server
 * does not stop the later checks, so one call can report several errors.
 */
#include "check/print_profile_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include "base/code_page.h"
#include "base/mail_address.h"
#include "base/text.h"
#include "platform/host_fs.h"
#include "settings/profile_file.h"

namespace qor {

void checkPrintQueue(const SessionEnvironment& session,
                     const std::function<bool(const std::string&, std::string*)>& accepts,
                     FindingList& findings) {
  const std::string device = trimBlanks(session.Sortida);
  if (device.empty() || device == "P") return;  // the screen, or no device: said elsewhere
  const std::string profile = session.workFolder + "QORPRINT.INI";
  const ProfileValuePlace mapped = locateProfileValue(profile, "Impressores", device);
  const std::string named = trimBlanks(mapped.value);
  // An entry in [Impressores] renames the device: LPT1=laser asks accepts about laser. Without an
  // entry, or with a blank one, the device name itself is the destination.
  const std::string destination = named.empty() ? device : named;
  std::string why;
  if (accepts(destination, &why)) return;
  // Decides which file the finding points to: the mapping's line if there is one, even a blank
  // one, otherwise the Sortida line that chose the device.
  const bool fromProfile = mapped.keyLine != 0;
  findings.error(hostPathForLookup(fromProfile ? profile : session.workFolder + "TumoTerm.ini"),
                 fromProfile ? mapped.keyLine
                             : locateProfileValue(session.workFolder + "TumoTerm.ini", "Sistema",
                                                  "Sortida")
                                   .keyLine,
                 "the device " + quoted(device) + " prints on " + quoted(destination) + ", but " +
                     why + ": the print program prints nothing");
}

PrintProfileFacts checkPrintProfile(const SessionEnvironment& session, FindingList& findings) {
  PrintProfileFacts facts;
  const std::string profile = session.workFolder + "QORPRINT.INI";
  const std::string shown = hostPathForLookup(profile);
  auto key = [&profile](const char* name) { return locateProfileValue(profile, "Correu", name); };
  const ProfileValuePlace sender = key("Remitent");
  // Without a [Correu] section the print program mails nothing, and there is nothing to check.
  if (sender.sectionLine == 0) return facts;

  const std::string from = trimBlanks(Cp850ToUtf8().convert(sender.value));
  if (!plausibleMailAddress(senderAddress(from))) {
    // A missing key has no line of its own, so the finding falls back to the line of the section.
    findings.error(shown, sender.keyLine == 0 ? sender.sectionLine : sender.keyLine,
                   "the sender " + quoted(from) +
                       " is not a mail address: set Remitent in [Correu]; until then a run "
                       "with letters to mail prints and mails nothing");
  }

  const ProfileValuePlace server = key("Servidor");
  const std::string url = trimBlanks(server.value);
  const long serverLine = server.keyLine == 0 ? server.sectionLine : server.keyLine;
  const size_t scheme = url.find("://");
  const std::string name = scheme == std::string::npos ? "" : toLowerAscii(url.substr(0, scheme));
  // Tested before the scheme, because an empty value has no scheme either and would otherwise be
  // reported as a bad URL; here it only means a dry run.
  if (url.empty()) {
    facts.dryRun = true;
  } else if (name != "smtp" && name != "smtps") {
    findings.error(shown, serverLine,
                   "[Correu] Servidor " + quoted(url) +
                       " is not an smtp:// or smtps:// URL; correct it");
  } else {
    const size_t hostStart = scheme + 3;
    const size_t hostEnd = std::min(url.find('/', hostStart), url.size());
    if (url.find('@', hostStart) < hostEnd) {
      findings.error(shown, serverLine,
                     "[Correu] Servidor holds a user or password; remove them and write them "
                     "into the file that [Correu] Credencials names");
    }
  }

  const ProfileValuePlace credentials = key("Credencials");
  const std::string file = trimBlanks(credentials.value);
  // The credentials file is optional, so an unset key ends the checks without a finding.
  if (file.empty()) return facts;
  const std::string host = hostPathForLookup(file);
  struct stat info;
  if (::stat(host.c_str(), &info) != 0 || ::access(host.c_str(), R_OK) != 0) {
    findings.error(shown, credentials.keyLine,
                   "cannot read the credentials file " + host + "; correct [Correu] Credencials");
  } else if (!S_ISREG(info.st_mode)) {
    // A folder can pass both tests above, so it has to be caught by its type.
    findings.error(shown, credentials.keyLine,
                   "the credentials file " + host +
                       " is not a regular file; correct [Correu] Credencials");
  } else if ((info.st_mode & 077) != 0) {
    // The mask 077 covers every permission bit of group and others: mode 0640 leaves 040 and is
    // reported, 0600 leaves 0 and passes.
    findings.error(shown, credentials.keyLine,
                   "the credentials file " + host +
                       " may be read or changed by other users; make it private (chmod 600 " +
                       host + ")");
  }
  return facts;
}

}  // namespace qor
