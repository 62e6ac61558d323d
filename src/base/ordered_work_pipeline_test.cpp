#include "base/ordered_work_pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qor {
namespace {

using Pipeline = OrderedWorkPipeline<std::string>;

// Where a run that makes the items "0", "1", ... and works each into "<n>w" throws.
struct Faults {
  long produceAt = -1;
  long workAt = -1;
  long consumeAt = -1;
};

// How a run goes: the plain loop, the producer working its own items on a thread of its own, or
// workers beside it.
struct Shape {
  size_t workers;
  bool ahead;
};
const Shape kShapes[] = {{0, false}, {0, true}, {1, true}, {3, true}, {8, true}};

std::string describe(Shape shape) {
  return std::to_string(shape.workers) + (shape.ahead ? " workers ahead" : " workers in place");
}

// What the consumer saw of a run of `count` items.
std::vector<std::string> consumed(long count, Shape shape, Faults faults = Faults(),
                                  bool* threw = nullptr) {
  std::vector<std::string> seen;
  long next = 0;
  Pipeline pipeline;
  try {
    pipeline.run(
        [&](std::string& item) {
          if (next == faults.produceAt) throw std::runtime_error("produce");
          if (next == count) return false;
          item = std::to_string(next++);
          return true;
        },
        [&](size_t worker, std::string& item) {
          EXPECT_LT(worker, shape.workers == 0 ? 1 : shape.workers);
          if (item == std::to_string(faults.workAt)) throw std::runtime_error("work");
          item += "w";
        },
        [&](std::string& item) {
          if (static_cast<long>(seen.size()) == faults.consumeAt) {
            throw std::runtime_error("consume");
          }
          seen.push_back(item);
        },
        shape.workers, shape.ahead);
  } catch (const std::runtime_error&) {
    if (threw != nullptr) *threw = true;
  }
  return seen;
}

std::vector<std::string> worked(long count) {
  std::vector<std::string> v;
  for (long i = 0; i < count; ++i) v.push_back(std::to_string(i) + "w");
  return v;
}

TEST(OrderedWorkPipelineTest, ConsumesEveryWorkedItemInOrder) {
  const long whole = static_cast<long>(Pipeline::kBatchSize);
  for (Shape shape : kShapes) {
    // Around the ends of the smaller first batches too (a quarter and a half of a batch).
    for (long count : {0L, 1L, whole / 4, whole / 4 + 1, whole / 4 + whole / 2, whole - 1, whole,
                       whole + 1, 40 * whole + 7}) {
      EXPECT_EQ(consumed(count, shape), worked(count)) << describe(shape) << ", " << count;
    }
  }
}

// A failing stage ends the run with its exception, the items before the one it failed on
// consumed in order; ahead, a failing work stage may end it before some of them.
TEST(OrderedWorkPipelineTest, AFailingStageEndsTheRunWithItsException) {
  for (Shape shape : {Shape{0, false}, Shape{0, true}, Shape{4, true}}) {
    for (long at : {0L, 5L, 32L, 33L, 300L}) {
      SCOPED_TRACE(describe(shape) + ", at " + std::to_string(at));
      bool threw = false;
      EXPECT_EQ(consumed(1000, shape, Faults{at, -1, -1}, &threw), worked(at));
      EXPECT_TRUE(threw);
      threw = false;
      EXPECT_EQ(consumed(1000, shape, Faults{-1, -1, at}, &threw), worked(at));
      EXPECT_TRUE(threw);
      threw = false;
      const std::vector<std::string> seen = consumed(1000, shape, Faults{-1, at, -1}, &threw);
      EXPECT_TRUE(threw);
      EXPECT_LE(seen.size(), static_cast<size_t>(at));
      EXPECT_EQ(seen, worked(static_cast<long>(seen.size())));
    }
  }
}

// Each worker is prepared once, on its own thread, before it works any item; a failed preparing
// is that worker's failure.
TEST(OrderedWorkPipelineTest, PreparesEachWorkerOnItsThreadBeforeItWorks) {
  for (size_t workers : {1, 3, 8}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    std::vector<std::thread::id> preparedOn(workers);
    std::vector<int> preparings(workers, 0);
    std::atomic<bool> workedUnprepared{false};
    long next = 0;
    std::vector<std::string> seen;
    Pipeline pipeline;
    pipeline.run(
        [&](size_t worker) {
          ++preparings[worker];
          preparedOn[worker] = std::this_thread::get_id();
        },
        [&](std::string& item) {
          if (next == 1000) return false;
          item = std::to_string(next++);
          return true;
        },
        [&](size_t worker, std::string& item) {
          if (preparedOn[worker] != std::this_thread::get_id()) workedUnprepared = true;
          item += "w";
        },
        [&](std::string& item) { seen.push_back(item); }, workers, true);
    EXPECT_EQ(seen, worked(1000));
    EXPECT_FALSE(workedUnprepared);
    EXPECT_EQ(preparings, std::vector<int>(workers, 1));
  }
  for (size_t workers : {1, 3}) {
    long next = 0;
    std::vector<std::string> seen;
    Pipeline pipeline;
    EXPECT_THROW(pipeline.run(
                     [&](size_t worker) {
                       if (worker == 0) throw std::runtime_error("prepare");
                     },
                     [&](std::string& item) {
                       item = std::to_string(next++);
                       return next <= 1000;
                     },
                     [&](size_t, std::string& item) { item += "w"; },
                     [&](std::string& item) { seen.push_back(item); }, workers, true),
                 std::runtime_error)
        << workers;
    EXPECT_EQ(seen, worked(static_cast<long>(seen.size()))) << workers;
  }
  // A worker whose preparing fails only after the others have taken every batch still fails
  // the run.
  std::atomic<long> made{0};
  std::vector<std::string> seen;
  Pipeline pipeline;
  EXPECT_THROW(pipeline.run(
                   [&](size_t worker) {
                     if (worker != 0) return;
                     while (made < 1000) std::this_thread::yield();
                     std::this_thread::sleep_for(std::chrono::milliseconds(50));
                     throw std::runtime_error("prepare");
                   },
                   [&](std::string& item) {
                     if (made == 1000) return false;
                     item = std::to_string(made++);
                     return true;
                   },
                   [&](size_t, std::string& item) { item += "w"; },
                   [&](std::string& item) { seen.push_back(item); }, 3, true),
               std::runtime_error);
  EXPECT_EQ(seen, worked(static_cast<long>(seen.size())));
}

TEST(OrderedWorkPipelineTest, HoldsABoundedNumberOfBatchesAheadOfTheConsumer) {
  for (size_t workers : {0, 3}) {
    std::atomic<long> produced{0};
    long seen = 0;
    Pipeline pipeline;
    EXPECT_THROW(pipeline.run(
                     [&](std::string& item) {
                       item = std::to_string(produced++);
                       return true;  // would go on for ever
                     },
                     [&](size_t, std::string&) {},
                     [&](std::string&) {
                       if (++seen == 100) throw std::runtime_error("consume");
                     },
                     workers, true),
                 std::runtime_error);
    const size_t batches = workers == 0 ? 4 : 2 * workers + 2;
    EXPECT_LE(produced.load(), 100 + static_cast<long>(Pipeline::kBatchSize * (batches + 1)))
        << workers;
  }
}

}  // namespace
}  // namespace qor
