#include "platform/process.h"

#include <errno.h>
#include <spawn.h>
#include <sys/wait.h>

#include "platform/host_fs.h"

extern char** environ;

namespace qor {

void runProgramAndWait(const std::string& path) {
  std::string host = hostPathForLookup(path);
  if (host.empty()) return;
  // No shell and no search of PATH: the name is the program. A bare name still means the file
  // of that name in the current folder.
  if (host.find('/') == std::string::npos) host = "./" + host;
  char* argv[] = {host.data(), nullptr};
  pid_t pid;
  if (::posix_spawn(&pid, host.c_str(), nullptr, nullptr, argv, environ) != 0) return;
  int status;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace qor
