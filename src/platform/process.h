#ifndef QOR_PLATFORM_PROCESS_H_
#define QOR_PLATFORM_PROCESS_H_

#include <string>
#include <vector>

namespace qor {

// Makes writes fail as errors, never as signals: a pipe whose reader has gone (SIGPIPE) and a
// file-size limit (SIGXFSZ) then give failed writes, which the caller sees and handles. Called
// once by a program at its start.
void ignoreWriteSignals();

// Has each thread's heap grow by a megabyte of address space at a time rather than a page:
// every growth changes the process's memory map, which in a process of several threads costs
// tens of microseconds (its other threads' processors are told), and a letter run's workers grew
// their heaps a page at a time some 200 times each. Pages are still only given memory when first
// written. Called once by a program at its start; nothing where the C library has no such
// setting.
void growHeapsInLargeSteps();

// Lets the calling thread run only when threads of normal priority leave it a core: for work
// that would otherwise keep threads that wait on the network from their turns.
void yieldToOtherThreads();

// The environment a started program gets: this process's own, "name=value" entries, with
// `name` set to `value` (an entry of that name it had is dropped). This process's own
// environment is not changed.
std::vector<std::string> environmentWith(const std::string& name, const std::string& value);

// Starts the program at `path` (a system path, resolved by the host layer) directly, never
// through a shell, with no arguments, the environment `environment` ("name=value" entries), the
// current folder and the standard streams, and waits for its end without a time limit. It
// starts as a fresh program: every signal at its default action, none blocked, and no
// descriptor open beyond the standard three, whatever this process holds or ignores. Its exit
// status is ignored and a program that cannot be started is passed over in silence.
void runProgramAndWait(const std::string& path, const std::vector<std::string>& environment);
// The same with this process's environment.
void runProgramAndWait(const std::string& path);

}  // namespace qor

#endif  // QOR_PLATFORM_PROCESS_H_
