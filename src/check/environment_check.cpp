#include "check/environment_check.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include "check/text_file_check.h"
#include "platform/host_fs.h"
#include "settings/profile_file.h"

namespace qor {
namespace {

bool endsWithSeparator(const std::string& folder) {
  return !folder.empty() && (folder.back() == '\\' || folder.back() == '/' || folder.back() == ':');
}

// The host form of a folder for messages: "." for the current folder.
std::string shownFolder(const std::string& folder) {
  const std::string host = hostPathForLookup(folder);
  return host.empty() ? "." : host;
}

void checkWorkFolderSource(const EnvironmentLookup& env, const SessionEnvironment& session,
                           FindingList& findings) {
  if (!env("QORTMP").empty()) return;
  const ProfileValuePlace dir = locateProfileValue("Sessio.ini", "Terminal", "Dir");
  if (dir.fileRead) checkTextFile("Sessio.ini", findings);
  if (!dir.value.empty()) {
    findings.warning("QORTMP", 0,
                     "not set: the work folder is " + shownFolder(session.workFolder) +
                         ", from [Terminal] Dir in Sessio.ini; set QORTMP if the suite starts the "
                         "merge program with another");
  } else if (!env("TERM").empty()) {
    findings.error("QORTMP", 0,
                   "not set, and Sessio.ini gives no [Terminal] Dir, so the work folder is taken "
                   "from TERM: " +
                       shownFolder(session.workFolder) + "; set QORTMP to the work folder");
  } else {
    findings.warning("QORTMP", 0,
                     "not set, and neither Sessio.ini nor TERM names a work folder: the current "
                     "folder is the work folder; set QORTMP to the work folder");
  }
}

void checkWorkFolder(const SessionEnvironment& session, FindingList& findings) {
  const std::string shown = shownFolder(session.workFolder);
  const std::string host = session.workFolder.empty() ? "." : hostPathForLookup(session.workFolder);
  struct stat st;
  const bool found = ::stat(host.c_str(), &st) == 0;
  if (!found || !S_ISDIR(st.st_mode)) {
    // A file named with a trailing separator is not found either: ENOTDIR says so.
    const bool isFile = found || errno == ENOTDIR;
    findings.error(shown, 0,
                   std::string(isFile ? "the work folder is a file, not a folder"
                                      : "the work folder does not exist") +
                       ": the merge program can write neither the spool nor QORPRINT.INI; "
                       "create it, or set QORTMP to the right folder");
    return;
  }
  if (::access(host.c_str(), W_OK | X_OK) != 0) {
    findings.error(shown, 0,
                   "the work folder is not writable: the merge program cannot write qorprint.tmp, "
                   "merge.tmp or QORPRINT.INI, so nothing is printed; give the suite's users "
                   "write access to it");
  }
}

void checkRootFolder(const SessionEnvironment& session, FindingList& findings) {
  const std::string& root = session.rootFolder;
  if (root.empty()) {
    findings.warning("QORROOT", 0,
                     "not set: Tumo.ini and the templates under TEXTOS\\ are looked for in the "
                     "current folder; set QORROOT to the suite's root folder, with its trailing "
                     "separator");
    return;
  }
  if (!endsWithSeparator(root)) {
    findings.error("QORROOT", 0,
                   quoted(root) +
                       " does not end with a separator: file names are put right after "
                       "it, so Tumo.ini is looked for as " +
                       hostPathForLookup(root + "Tumo.ini") + "; add \"\\\" (or \"/\") at its end");
    return;
  }
  struct stat st;
  const std::string host = hostPathForLookup(root);
  if (::stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    findings.error("QORROOT", 0,
                   "the root folder " + host +
                       " does not exist; set QORROOT to the suite's root "
                       "folder");
  }
}

void checkPrintProgram(const SessionEnvironment& session, FindingList& findings) {
  const std::string& folder = session.programsFolder;
  const std::string program = hostPathForLookup(folder + "QORPRINT");
  if (folder.empty()) {
    findings.warning("QOREXE", 0,
                     "not set: the print program is started as QORPRINT from the current folder; "
                     "set QOREXE to the folder of the suite's programs, with its trailing "
                     "separator");
  } else if (!endsWithSeparator(folder)) {
    findings.error("QOREXE", 0,
                   quoted(folder) +
                       " does not end with a separator: the print program is started "
                       "as " +
                       program + "; add \"\\\" (or \"/\") at its end");
    return;
  }
  struct stat st;
  if (::stat(program.c_str(), &st) != 0) {
    findings.error(program, 0,
                   "the print program does not exist: the merge program starts nothing and the "
                   "run is never printed; install QORPRINT there, or set QOREXE to its folder");
  } else if (!S_ISREG(st.st_mode) || ::access(program.c_str(), X_OK) != 0) {
    findings.error(program, 0,
                   "the print program is not an executable file: the run is never printed; make "
                   "it executable (chmod +x)");
  }
}

}  // namespace

void checkEnvironment(const EnvironmentLookup& env, const SessionEnvironment& session,
                      FindingList& findings) {
  checkWorkFolderSource(env, session, findings);
  checkWorkFolder(session, findings);
  checkRootFolder(session, findings);
  checkPrintProgram(session, findings);
}

}  // namespace qor
