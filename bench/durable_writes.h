#ifndef QOR_BENCH_DURABLE_WRITES_H_
#define QOR_BENCH_DURABLE_WRITES_H_

#include <string>

namespace qor::bench {

// The disk's ceiling for an outbox: how many files of `bytes` bytes a second `threads` threads
// write into `folder` and force to the disk one by one, each under a temporary name renamed
// into place once forced, as a message is before it is pending. `files` in all; the folder is
// made and left for the caller to remove. 0 when a file cannot be written.
double durableWritesPerSecond(const std::string& folder, long bytes, int threads, long files);

}  // namespace qor::bench

#endif  // QOR_BENCH_DURABLE_WRITES_H_
