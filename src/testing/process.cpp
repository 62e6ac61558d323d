/*
 * Forks children that run a program or a function and turns the way they end into one number.
 * Starting first releases any earlier child, then keeps the new pid; wait() and ended() both reap,
 * and the first to do so stores the status for later calls. Once reaped, a pid is no longer
 * signalled, since the system may give it to another process.
 */
#include "testing/process.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qor::testing {
namespace {

// SIGKILL (9) gives 137 and exit 3 gives 3; a program that itself exits with 137 looks the same as
// a killed one.
int statusOf(int waitStatus) {
  return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

int openStream(const std::string& path, int flags) {
  return ::open(path.empty() ? "/dev/null" : path.c_str(), flags, 0600);
}

// In the child: the streams, the folder, the hook, the deadline, then the program. Everything
// it needs was put together before the fork.
[[noreturn]] void becomeProgram(const ProcessStart& start, char* const argv[],
                                char* const envp[]) {
  const int written = O_WRONLY | O_CREAT | (start.appendOutput ? O_APPEND : O_TRUNC);
  const int in = openStream(start.input, O_RDONLY);
  const int out = openStream(start.output, written);
  // One descriptor means one file offset: opened twice without O_APPEND, the two streams would
  // write over each other.
  const int err = !start.error.empty() && start.error == start.output
                      ? out
                      : openStream(start.error, written);
  // The streams were opened before chdir, so their relative paths count from the starting
  // process's folder, while a relative program path counts from the new one.
  if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
      ::dup2(err, 2) < 0 || (!start.folder.empty() && ::chdir(start.folder.c_str()) != 0)) {
    ::_exit(127);
  }
  if (in > 2) ::close(in);
  if (out > 2) ::close(out);
  if (err > 2 && err != out) ::close(err);
  if (start.beforeExec) start.beforeExec();
  if (start.deadlineSeconds > 0) ::alarm(start.deadlineSeconds);  // kept across the exec
  // execv passes on the current environment with what the hook set in it; a given envp replaces it
  // whole.
  if (envp != nullptr) {
    ::execve(start.program.c_str(), argv, envp);
  } else {
    ::execv(start.program.c_str(), argv);
  }
  ::_exit(127);
}

}  // namespace

Process::~Process() { release(); }

void Process::release() {
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    wait();
  }
  pid_ = -1;
  reaped_ = false;
  status_ = -1;
}

Process::Process(Process&& other) noexcept { *this = std::move(other); }

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    release();
    pid_ = other.pid_;
    reaped_ = other.reaped_;
    status_ = other.status_;
    // The moved-from object must forget the child, or its destructor would kill it.
    other.pid_ = -1;
  }
  return *this;
}

bool Process::start(const ProcessStart& start) {
  std::vector<std::string> args = {start.program};
  args.insert(args.end(), start.arguments.begin(), start.arguments.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = start.environment.value_or(std::vector<std::string>{});
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  release();
  const pid_t pid = ::fork();
  if (pid == 0) becomeProgram(start, argv.data(), start.environment ? envp.data() : nullptr);
  pid_ = pid;
  return pid > 0;
}

bool Process::startFunction(const std::function<int()>& body) {
  release();
  const pid_t pid = ::fork();
  // _exit passes on only the low 8 bits, so 256 arrives as 0, and it skips exit handlers and the
  // flushing of stdio buffers.
  if (pid == 0) ::_exit(body());
  pid_ = pid;
  return pid > 0;
}

int Process::wait(struct rusage* usage) {
  if (pid_ <= 0) return -1;
  if (!reaped_) {
    int status = 0;
    while (::wait4(pid_, &status, 0, usage) < 0) {
      if (errno != EINTR) return -1;
    }
    reaped_ = true;
    status_ = statusOf(status);
  }
  return status_;
}

bool Process::ended() {
  if (pid_ <= 0) return false;
  if (reaped_) return true;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
  reaped_ = true;
  status_ = statusOf(status);
  return true;
}

void Process::kill(int signal) {
  if (pid_ > 0 && !reaped_) ::kill(pid_, signal);
}

int runProcess(const ProcessStart& start) {
  Process process;
  if (!process.start(start)) return -1;
  return process.wait();
}

int unusedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  // The port is still 0 from the initializer, so bind picks a free one and getsockname tells
  // which.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

}  // namespace qor::testing
