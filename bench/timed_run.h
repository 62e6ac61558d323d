#ifndef QOR_BENCH_TIMED_RUN_H_
#define QOR_BENCH_TIMED_RUN_H_

#include <string>
#include <vector>

namespace qor::bench {

// What a benchmark row starts: a program with only the environment it is given, standard input
// and output on /dev/null.
struct TimedCommand {
  std::string program;
  std::vector<std::string> arguments;
  std::vector<std::string> environment;  // "NAME=value"
  std::string folder;                    // where it runs; empty for here
  std::string errPath;                   // where its standard error goes; empty for /dev/null
};

// How a timed process went.
struct TimedRun {
  double seconds = 0;  // wall time
  long peakKib = 0;    // peak resident memory
  int status = -1;     // exit status, or 128 + the signal that ended it
};

// Seconds on a steady clock.
double now();

// Runs `command`, waits for it, and measures it.
TimedRun runTimed(const TimedCommand& command);

}  // namespace qor::bench

#endif  // QOR_BENCH_TIMED_RUN_H_
