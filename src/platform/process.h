#ifndef QOR_PLATFORM_PROCESS_H_
#define QOR_PLATFORM_PROCESS_H_

#include <string>

namespace qor {

// Starts the program at `path` (a system path, resolved by the host layer) directly, never
// through a shell, with no arguments, inheriting the environment, the current folder and the
// standard streams, and waits for its end without a time limit. Its exit status is ignored and a
// program that cannot be started is passed over in silence.
void runProgramAndWait(const std::string& path);

}  // namespace qor

#endif  // QOR_PLATFORM_PROCESS_H_
