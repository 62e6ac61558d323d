#include "timed_run.h"

#include <sys/resource.h>

#include <chrono>
#include <cstring>

#include "testing/process.h"

namespace qor::bench {

double now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

TimedRun runTimed(const TimedCommand& command) {
  testing::ProcessStart start;
  start.program = command.program;
  start.arguments = command.arguments;
  start.environment = command.environment;
  start.folder = command.folder;
  start.error = command.errPath;
  TimedRun run;
  const double begun = now();
  testing::Process process;
  process.start(start);
  struct rusage usage;
  std::memset(&usage, 0, sizeof usage);
  run.status = process.wait(&usage);
  run.seconds = now() - begun;
  run.peakKib = usage.ru_maxrss;  // kibibytes on Linux
  return run;
}

}  // namespace qor::bench
