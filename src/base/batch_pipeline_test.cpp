/*
 * Runs the pipeline over counted strings and holds what the consumer saw against the plain
 * sequence "0", "1" and so on. consumed() drives one run, threaded or as the plain loop, and turns
 * an exception into a flag so that the items seen before it can still be compared; numbers()
 * builds the expected list.
 */
#include "base/batch_pipeline.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace qor {
namespace {

using Pipeline = BatchPipeline<std::string>;

// What the consumer saw of a run that produces the items "0", "1", ... and stops after
// `count` of them, or throws when it reaches `throwAt`.
std::vector<std::string> consumed(long count, bool ahead, long throwAt = -1,
                                  bool* threw = nullptr) {
  std::vector<std::string> seen;
  long next = 0;
  Pipeline pipeline;
  try {
    pipeline.run(
        [&](std::string& item) {
          // Tested before the end of the items. `next` starts at 0 and only grows, so the default
          // of -1 never throws.
          if (next == throwAt) throw std::runtime_error("produce");
          if (next == count) return false;
          item = std::to_string(next++);
          return true;
        },
        [&](std::string& item) { seen.push_back(item); }, ahead);
  } catch (const std::runtime_error&) {
    if (threw != nullptr) *threw = true;
  }
  return seen;
}

std::vector<std::string> numbers(long count) {
  std::vector<std::string> v;
  for (long i = 0; i < count; ++i) v.push_back(std::to_string(i));
  return v;
}

TEST(BatchPipelineTest, ConsumesEveryItemInOrderAheadOrNot) {
  // With batches of 32 in a ring of 4 the counts are 0, 1, 31, 32, 33, 128 and 1283. At exactly 32
  // the first batch is full but not marked last, so the end arrives in a second, empty batch.
  const long whole = static_cast<long>(Pipeline::kBatchSize);
  const long ring = whole * static_cast<long>(Pipeline::kBatches);
  for (long count : {0L, 1L, whole - 1, whole, whole + 1, ring, 10 * ring + 3}) {
    EXPECT_EQ(consumed(count, true), numbers(count)) << count;
    EXPECT_EQ(consumed(count, false), numbers(count)) << count;
  }
}

TEST(BatchPipelineTest, AProducerThatThrowsHasItsItemsBeforeConsumedFirst) {
  for (long at : {0L, 5L, 32L, 33L, 300L}) {
    for (bool ahead : {true, false}) {
      bool threw = false;
      EXPECT_EQ(consumed(1000, ahead, at, &threw), numbers(at)) << at;
      EXPECT_TRUE(threw) << at;
    }
  }
}

TEST(BatchPipelineTest, AConsumerThatThrowsStopsTheProducer) {
  long produced = 0;
  long seen = 0;
  Pipeline pipeline;
  EXPECT_THROW(pipeline.run(
                   [&](std::string& item) {
                     item = std::to_string(produced++);
                     return true;  // would go on for ever
                   },
                   [&](std::string&) {
                     // Item 100 is the fourth of the fourth batch, when three batches are
                     // released. The producer can then have filled seven at most, 224 items, under
                     // the bound of 260.
                     if (++seen == 100) throw std::runtime_error("consume");
                   }),
               std::runtime_error);
  // The producer fills at most the ring of batches ahead of the consumer.
  EXPECT_LE(produced, 100 + static_cast<long>(Pipeline::kBatchSize * (Pipeline::kBatches + 1)));
}

}  // namespace
}  // namespace qor
