#include "mail/shared_flush.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

namespace qor {
namespace {

// A caller that asks while a flush runs is not covered by it: what it wrote may have come after
// that flush began, so a flush of its own follows, and it waits for that one.
TEST(SharedFlushTest, AFlushCoversOnlyTheCallersThatAskedBeforeItBegan) {
  SharedFlush shared;
  std::promise<void> firstBegun, releaseFirst;
  std::shared_future<void> release = releaseFirst.get_future().share();
  std::atomic<int> flushes = 0;
  std::atomic<bool> secondDone = false;
  std::thread first([&] {
    EXPECT_TRUE(shared.flush([&] {
      ++flushes;
      firstBegun.set_value();
      release.wait();
      return true;
    }));
  });
  firstBegun.get_future().wait();
  std::thread second([&] {
    EXPECT_TRUE(shared.flush([&] {
      ++flushes;
      return true;
    }));
    secondDone = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(secondDone);
  releaseFirst.set_value();
  first.join();
  second.join();
  EXPECT_EQ(flushes, 2);
}

// Many callers at once share few flushes, and each hears of a failure of the one that covers it.
TEST(SharedFlushTest, CallersAtOnceShareFlushesAndHearOfAFailure) {
  for (const bool ok : {true, false}) {
    SharedFlush shared;
    std::atomic<int> flushes = 0, succeeded = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&] {
        for (int i = 0; i < 50; ++i) {
          succeeded += shared.flush([&] {
            ++flushes;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            return ok;
          });
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_LT(flushes, 400) << ok;
    EXPECT_EQ(succeeded, ok ? 400 : 0);
  }
}

}  // namespace
}  // namespace qor
