#ifndef QOR_BASE_BATCH_PIPELINE_H_
#define QOR_BASE_BATCH_PIPELINE_H_

#include <array>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace qor {

// Runs two stages of a loop at once: `produce` fills items on a thread of its own while `consume`
// takes the items made before, in the same order, on the caller's thread. Items are handed over
// in batches, so the threads meet once per batch rather than once per item, and their storage
// is used again, so that a run of any length holds a few batches at most.
//
// produce(item) returns false when there is nothing more (the item is then not consumed). When
// it throws, the items made before are consumed and the exception goes on from run(); when
// consume throws, the producer stops at its next batch and the exception goes on. The result is
// that of the plain loop `while (produce(item)) consume(item);`, which run() also is when no
// thread can be started or `ahead` is false.
template <typename Item>
class BatchPipeline {
 public:
  static constexpr size_t kBatchSize = 32;
  static constexpr size_t kBatches = 4;

  template <typename Produce, typename Consume>
  void run(Produce&& produce, Consume&& consume, bool ahead = true) {
    if (ahead) {
      try {
        producer_ = std::thread([this, &produce] { produceAll(produce); });
      } catch (const std::system_error&) {
        ahead = false;
      }
    }
    if (!ahead) {
      Item& item = batches_[0].items.emplace_back();
      while (produce(item)) consume(item);
      return;
    }
    // Stops and waits for the producer however the consuming ends.
    struct Join {
      BatchPipeline* pipeline;
      ~Join() {
        {
          std::lock_guard<std::mutex> lock(pipeline->mutex_);
          pipeline->stopped_ = true;
        }
        pipeline->changed_.notify_all();
        pipeline->producer_.join();
      }
    } join{this};
    for (size_t k = 0;; ++k) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return published_ > k; });
      }
      Batch& batch = batches_[k % kBatches];
      for (size_t i = 0; i < batch.count; ++i) consume(batch.items[i]);
      const bool last = batch.last;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = k + 1;
      }
      changed_.notify_all();
      if (last) break;
    }
    if (error_) std::rethrow_exception(error_);
  }

 private:
  struct Batch {
    std::vector<Item> items;
    size_t count = 0;
    bool last = false;  // nothing follows it
  };

  template <typename Produce>
  void produceAll(Produce& produce) {
    for (size_t k = 0;; ++k) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stopped_ || k - released_ < kBatches; });
        if (stopped_) return;
      }
      Batch& batch = batches_[k % kBatches];
      batch.count = 0;
      batch.last = false;
      try {
        if (batch.items.size() < kBatchSize) batch.items.resize(kBatchSize);
        while (batch.count < kBatchSize && !batch.last) {
          if (produce(batch.items[batch.count])) {
            ++batch.count;
          } else {
            batch.last = true;
          }
        }
      } catch (...) {
        error_ = std::current_exception();
        batch.last = true;
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        published_ = k + 1;
      }
      changed_.notify_all();
      if (batch.last) return;
    }
  }

  std::array<Batch, kBatches> batches_;
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t published_ = 0;  // batches the producer has filled
  size_t released_ = 0;   // batches the consumer is done with
  bool stopped_ = false;  // the consumer is gone
  std::exception_ptr error_;
  std::thread producer_;
};

}  // namespace qor

#endif  // QOR_BASE_BATCH_PIPELINE_H_
