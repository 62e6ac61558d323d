#include "timed_run.h"

#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "testing/process.h"

namespace qor::bench {
namespace {

// The resident size of `pid` now, in KiB; 0 once it has ended.
long residentKib(const std::string& pid) {
  std::ifstream status("/proc/" + pid + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, 6, "VmRSS:") == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// The largest resident size now among `pid` and the processes it started, each of its threads'
// children included.
long largestResidentKib(const std::string& pid) {
  long largest = residentKib(pid);
  DIR* tasks = ::opendir(("/proc/" + pid + "/task").c_str());
  if (tasks == nullptr) return largest;
  while (const dirent* task = ::readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    std::ifstream children("/proc/" + pid + "/task/" + task->d_name + "/children");
    std::string child;
    while (children >> child) largest = std::max(largest, largestResidentKib(child));
  }
  ::closedir(tasks);
  return largest;
}

}  // namespace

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
  // The kernel's own peak (ru_maxrss) is brought up to date only at some points: memory a
  // process takes and gives back between two of them (freed pages the allocator hands back)
  // is missed, by about 1 MiB in a mail run. So the sizes are also read every few ms.
  std::atomic<bool> ended{false};
  long sampledKib = 0;
  std::thread sampler([&] {
    const std::string pid = std::to_string(process.pid());
    while (!ended) {
      sampledKib = std::max(sampledKib, largestResidentKib(pid));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  struct rusage usage;
  std::memset(&usage, 0, sizeof usage);
  run.status = process.wait(&usage);
  run.seconds = now() - begun;
  ended = true;
  sampler.join();
  run.peakKib = std::max<long>(usage.ru_maxrss, sampledKib);  // kibibytes on Linux
  return run;
}

}  // namespace qor::bench
