/*
 * Measures how fast a disk takes files forced to it one at a time. The threads share a counter
 * that deals out file numbers and a flag that stops them all after one failure; the clock runs
 * from before the first thread starts until the last is joined.
 */
#include "durable_writes.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "timed_run.h"

namespace qor::bench {

double durableWritesPerSecond(const std::string& folder, long bytes, int threads, long files) {
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  // Random-looking bytes would change nothing: the file system does not compress.
  const std::string content(static_cast<size_t>(std::max(bytes, 1L)), 'x');
  std::atomic<long> next{0};
  std::atomic<bool> failed{false};
  auto write = [&](int thread) {
    // Each number goes to one thread: with 3 files and 2 threads, 0 to 2 are written and the
    // threads stop on drawing 3 and 4.
    for (long i = next++; i < files && !failed; i = next++) {
      const std::string name = folder + "/" + std::to_string(i) + ".eml";
      const std::string temporary = folder + "/." + std::to_string(i) + "-" +
                                    std::to_string(thread) + ".tmp";
      const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      const bool ok = fd >= 0 &&
                      ::write(fd, content.data(), content.size()) ==
                          static_cast<ssize_t>(content.size()) &&
                      ::fsync(fd) == 0;
      if (fd >= 0) ::close(fd);
      if (!ok || ::rename(temporary.c_str(), name.c_str()) != 0) failed = true;
    }
  };
  const double start = now();
  std::vector<std::thread> running;
  for (int t = 0; t < threads; ++t) running.emplace_back(write, t);
  for (std::thread& t : running) t.join();
  const double seconds = now() - start;
  // 4000 files in 2 seconds give 2000; a failure gives 0, not a partial rate.
  return failed || seconds <= 0 ? 0 : static_cast<double>(files) / seconds;
}

}  // namespace qor::bench
