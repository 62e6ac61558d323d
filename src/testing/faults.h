#ifndef QOR_TESTING_FAULTS_H_
#define QOR_TESTING_FAULTS_H_

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "testing/installation.h"
#include "testing/process.h"

// Helpers for tests that inject real faults into the files the system uses.
namespace qor::testing {

// Runs `body` in a forked child and returns its exit status, or 128 + the signal that ended it.
// Fault tests use it to change what only a whole process can change (an rlimit, its user)
// without touching the test runner itself.
int runInChild(const std::function<int()>& body);

// Inside a child: when running as root, drops to the unprivileged user and group 65534, so that
// permission bits bind as they do for the suite's users. True when the child is unprivileged.
bool dropRootInChild();

// Gives other users read and search rights on the host folder `hostFolder` and on every folder
// in it (files keep their bits), so that an unprivileged child reaches the files of a temporary
// folder made with mode 0700.
void openFoldersToOthers(const std::string& hostFolder);

// Writes the host file `path` as `head`, then `holeBytes` zero bytes, then `tail`. The zeros are
// a hole in the file, so a file of hundreds of megabytes takes no room on the disk.
void writeFileWithHole(const std::string& path, const std::string& head, int64_t holeBytes,
                       const std::string& tail);

// The names of the entries of the host folder `hostFolder`, sorted.
std::vector<std::string> folderEntries(const std::string& hostFolder);

// How the built qormerge is started by startQorMerge and runQorMergeProcess below.
struct QorMergeStart {
  std::string currentFolder;
  std::map<std::string, std::string> environment;  // exactly these (plus PATH)
  std::vector<std::string> arguments;
  // Runs in the child just before the program replaces it: sets what the program inherits (an
  // rlimit, a blocked signal, an open descriptor).
  std::function<void()> prepare;
  // The program is killed by SIGALRM when it has not ended by then, so that a run that would
  // hang ends the test with a failure instead of never.
  unsigned deadlineSeconds = 60;
};

// Starts the program; its standard output and error go to the host files `outPath` and
// `errPath` (or /dev/null when empty).
Process startQorMerge(const QorMergeStart& start, const std::string& outPath = "",
                      const std::string& errPath = "");
// Starts the program, waits for it and gives its status and what it printed.
ProgramRun runQorMergeProcess(const QorMergeStart& start);

}  // namespace qor::testing

#endif  // QOR_TESTING_FAULTS_H_
