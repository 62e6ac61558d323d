/*
 * Collects strerror's texts first on one thread, then has eight threads compare errorText with
 * them in a loop.
 */
#include "platform/error_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace qor {
namespace {

// The same words as strerror, known numbers and unknown ones alike, from many threads at once.
TEST(ErrorTextTest, SaysWhatStrerrorSaysOnAnyThread) {
  const std::vector<int> errors = {ENOENT, EACCES, ENOSPC, EFBIG, 0, 4093, -7};
  std::vector<std::string> expected;
  for (int error : errors) expected.push_back(std::strerror(error));
  EXPECT_EQ(errorText(ENOENT), "No such file or directory");
  std::vector<std::thread> threads;
  std::vector<int> mismatches(8, 0);
  // Each thread adds to its own slot, so the counts need no lock.
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 2000; ++round) {
        // Adding t makes neighbouring threads ask for different errors in the same round, so a
        // shared buffer could show.
        const size_t i = static_cast<size_t>(round + t) % errors.size();
        if (errorText(errors[i]) != expected[i]) ++mismatches[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(mismatches[t], 0) << t;
}

}  // namespace
}  // namespace qor
