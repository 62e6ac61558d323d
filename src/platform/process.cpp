#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

#include "platform/host_fs.h"

extern char** environ;

namespace qor {
namespace {

// In the child between fork and exec, only calls that are safe there: the program starts with
// every signal at its default action and none blocked (a handled one is reset by the exec
// itself), and with no descriptor above the standard three, also none opened without
// close-on-exec by whoever started this process.
[[noreturn]] void becomeProgram(const char* path, char* const argv[], char* const envp[]) {
  for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  if (::close_range(3, ~0U, 0) != 0)
#endif
  {
    long last = ::sysconf(_SC_OPEN_MAX);
    if (last < 0 || last > 65536) last = 65536;
    for (int fd = 3; fd < last; ++fd) ::close(fd);
  }
  ::execve(path, argv, envp);
  ::_exit(127);
}

// The same start as becomeProgram through posix_spawn, which shares this process's memory until
// the exec rather than copying its page tables as fork does. False when this C library cannot
// promise the closed descriptors, so that the caller forks; otherwise true, `*pid` -1 when the
// program could not be started.
bool spawnProgram(const char* path, char* const argv[], char* const envp[], pid_t* pid) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  posix_spawnattr_t attributes;
  if (::posix_spawnattr_init(&attributes) != 0) return false;
  posix_spawn_file_actions_t actions;
  if (::posix_spawn_file_actions_init(&actions) != 0) {
    ::posix_spawnattr_destroy(&attributes);
    return false;
  }
  // Every bit, not sigfillset: that leaves out the C library's own signals, which its spawn
  // then sets ignored, and an ignored signal stays so across the exec.
  sigset_t all;
  std::memset(&all, 0xff, sizeof all);
  sigset_t none;
  sigemptyset(&none);
  const bool ready =
      ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) ==
          0 &&
      ::posix_spawnattr_setsigdefault(&attributes, &all) == 0 &&
      ::posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
      ::posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
  if (ready && ::posix_spawn(pid, path, &actions, &attributes, argv, envp) != 0) *pid = -1;
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attributes);
  return ready;
#else
  (void)path, (void)argv, (void)envp, (void)pid;
  return false;
#endif
}

}  // namespace

void ignoreWriteSignals() {
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
}

void growHeapsInLargeSteps() {
#ifdef M_TOP_PAD
  ::mallopt(M_TOP_PAD, 1 << 20);
#endif
}

std::vector<std::string> environmentWith(const std::string& name, const std::string& value) {
  std::vector<std::string> out;
  const std::string prefix = name + "=";
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.compare(0, prefix.size(), prefix) != 0) out.push_back(entry);
  }
  out.push_back(prefix + value);
  return out;
}

void runProgramAndWait(const std::string& path, const std::vector<std::string>& environment) {
  std::string host = hostPathForLookup(path);
  if (host.empty()) return;
  // No shell and no search of PATH: the name is the program. A bare name still means the file
  // of that name in the current folder.
  if (host.find('/') == std::string::npos) host = "./" + host;
  char* argv[] = {host.data(), nullptr};
  std::vector<std::string> entries = environment;
  std::vector<char*> envp;
  for (std::string& e : entries) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  if (!spawnProgram(host.c_str(), argv, envp.data(), &pid)) {
    pid = ::fork();
    if (pid == 0) becomeProgram(host.c_str(), argv, envp.data());
  }
  if (pid < 0) return;
  int status;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

void runProgramAndWait(const std::string& path) {
  std::vector<std::string> environment;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) environment.push_back(*e);
  runProgramAndWait(path, environment);
}

void yieldToOtherThreads() {
#ifdef __linux__
  // On Linux a thread has a nice value of its own.
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
#endif
}

}  // namespace qor
