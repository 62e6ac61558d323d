#ifndef QOR_TESTING_PROCESS_H_
#define QOR_TESTING_PROCESS_H_

#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qor::testing {

// What a child process of a test or a benchmark is started with.
struct ProcessStart {
  std::string program;                 // the executable's path, also its argv[0]
  std::vector<std::string> arguments;  // after argv[0]
  // Exactly these "NAME=value" entries; none given: the starting process's own, as it is in the
  // child when the program replaces it (after `beforeExec`).
  std::optional<std::vector<std::string>> environment;
  std::string folder;  // where it runs; empty: here
  // Host paths of the standard streams; empty: /dev/null. Output and error may name one file,
  // which they then share as a shell's 2>&1 does.
  std::string input;
  std::string output;
  std::string error;
  bool appendOutput = false;  // output and error go to the end of their files, else emptied
  // Runs in the child once the streams and the folder are set, just before the program replaces
  // it: sets what the program inherits (an rlimit, a blocked or ignored signal, a variable).
  std::function<void()> beforeExec;
  // Killed by SIGALRM when it has not ended by then, so that a run that would hang ends the test
  // with a failure instead of never; 0: no deadline.
  unsigned deadlineSeconds = 0;
};

// A child process: the one place tests and benchmarks fork. A child that cannot set up its
// streams or folder, or cannot be executed, ends with status 127. A child still running when
// the object goes is killed and waited for.
class Process {
 public:
  Process() = default;
  ~Process();
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // False when no process could be made.
  bool start(const ProcessStart& start);
  // Runs `body` in a forked copy of this process instead of a program, ending with what it
  // returns: for what only a whole process can change (an rlimit, its user, a kill halfway).
  bool startFunction(const std::function<int()>& body);

  // Waits for the end: the exit status, or 128 + the signal that ended it; -1 when nothing was
  // started. `usage` gets what the child used (its peak memory among it).
  int wait(struct rusage* usage = nullptr);
  // True once the child has ended; wait() then gives its status at once.
  bool ended();
  void kill(int signal = SIGKILL);
  pid_t pid() const { return pid_; }

 private:
  // Kills and waits for a child still running; the object is then as new.
  void release();

  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = -1;
};

// Starts `start` and waits for its end: its status as Process::wait gives it.
int runProcess(const ProcessStart& start);

// A TCP port of 127.0.0.1 where nothing listens now (bound and closed again); 0 when none.
int unusedPort();

}  // namespace qor::testing

#endif  // QOR_TESTING_PROCESS_H_
