#ifndef QOR_BASE_ORDERED_WORK_PIPELINE_H_
#define QOR_BASE_ORDERED_WORK_PIPELINE_H_

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

namespace qor {

// Runs three stages of a loop at once: `produce` fills items on a thread of its own, `work`
// does the costly part of each item on several worker threads, and `consume` takes the items
// on the caller's thread in the order they were made. Items go round in batches, a worker
// taking a whole batch, and their storage is used again, so that a run of any length holds
// `batches` batches at most. With no workers, the producer's thread works each batch it fills:
// the loop then runs on two threads, which meet once a batch.
//
// produce(item) returns false when there is nothing more (the item is then neither worked nor
// consumed); work(worker, item) gets the worker's number, 0 to workers - 1 (0 with no workers),
// so that each worker keeps state of its own, which prepare(worker), when given, sets up on the
// worker's thread as it starts, while the first items are being made (with no workers, nothing
// is prepared: work() then sets up what it needs itself). When any stage throws, the
// items before are consumed, the others stop at their next batch and the first exception goes
// on from run(); a worker that cannot be prepared fails the run even when the others leave it
// nothing to work. The result is that of the plain loop
// `while (produce(item)) { work(0, item); consume(item); }`, which run() is when `ahead` is false
// or no thread can be started.
//
// With workers, the first batches are smaller (a quarter, a half of a batch...), so that every
// worker and the consumer have items soon after the start rather than after whole batches.
template <typename Item>
class OrderedWorkPipeline {
 public:
  static constexpr size_t kBatchSize = 32;

  // Items of little work each go in larger batches, so that the threads seldom meet.
  explicit OrderedWorkPipeline(size_t batchSize = kBatchSize)
      : batchSize_(batchSize == 0 ? 1 : batchSize) {}
  size_t batchSize() const { return batchSize_; }

  template <typename Produce, typename Work, typename Consume>
  void run(Produce&& produce, Work&& work, Consume&& consume, size_t workers, bool ahead) {
    run([](size_t) {}, produce, work, consume, workers, ahead);
  }

  template <typename Prepare, typename Produce, typename Work, typename Consume>
  void run(Prepare&& prepare, Produce&& produce, Work&& work, Consume&& consume, size_t workers,
           bool ahead) {
    if (!ahead) workers = 0;
    batches_.resize(!ahead ? 1 : workers == 0 ? 4 : 2 * workers + 2);
    // The workers first: a run whose workers cannot start is the plain loop, and one with fewer
    // goes on at a slower pace.
    try {
      for (size_t w = 0; w < workers; ++w) {
        threads_.emplace_back([this, &prepare, &work, w] { workAll(prepare, work, w); });
      }
    } catch (const std::system_error&) {
    }
    if (ahead && (workers == 0 || !threads_.empty())) {
      std::remove_reference_t<Work>* ownWork = threads_.empty() ? &work : nullptr;
      const bool rampUp = !threads_.empty();
      try {
        threads_.emplace_back(
            [this, &produce, ownWork, rampUp] { produceAll(produce, ownWork, rampUp); });
      } catch (const std::system_error&) {
        stopAndJoin();
      }
    }
    if (threads_.empty()) {
      Item& item = batches_[0].items.emplace_back();
      while (produce(item)) {
        work(size_t{0}, item);
        consume(item);
      }
      return;
    }
    // Stops and waits for the other threads however the consuming ends.
    struct Join {
      OrderedWorkPipeline* pipeline;
      ~Join() { pipeline->stopAndJoin(); }
    } join{this};
    for (size_t k = 0;; ++k) {
      Batch& batch = batches_[k % batches_.size()];
      {
        std::unique_lock<std::mutex> lock(mutex_);
        workedChanged_.wait(lock,
                            [&] { return batch.worked == k + 1 || (error_ && failedAt_ <= k); });
        if (batch.worked != k + 1) break;  // a stage failed before this batch was done
      }
      for (size_t i = 0; i < batch.count; ++i) consume(batch.items[i]);
      const bool last = batch.last;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = k + 1;
      }
      releasedChanged_.notify_one();  // only the producer waits for room
      if (last) break;
    }
    // Every thread has ended before the failures are looked at: a worker may still fail after
    // the last batch is consumed.
    stopAndJoin();
    if (error_) std::rethrow_exception(error_);
  }

 private:
  struct Batch {
    std::vector<Item> items;
    size_t count = 0;
    bool last = false;  // nothing follows it
    size_t worked = 0;  // k + 1 once batch k is worked
  };

  void stopAndJoin() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopped_ = true;
    }
    notifyAll();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

  // Keeps the first failure; batches from `at` on are not consumed. A failing worker stops the
  // others; a failing producer has ended its batch, which the run finishes as its last.
  void fail(size_t at, bool stop) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!error_ || at < failedAt_) {
        error_ = std::current_exception();
        failedAt_ = at;
      }
      if (stop) stopped_ = true;
    }
    notifyAll();
  }

  void notifyAll() {
    madeChanged_.notify_all();
    workedChanged_.notify_all();
    releasedChanged_.notify_all();
  }

  // With `work`, the producer works each batch itself, there being no workers.
  // The first batches hold a quarter of a batch, then half, and so on up to a whole one.
  size_t batchLimit(size_t k, bool rampUp) const {
    if (!rampUp || k >= 2) return batchSize_;
    return std::max<size_t>(1, batchSize_ >> (2 - k));
  }

  template <typename Produce, typename Work>
  void produceAll(Produce& produce, Work* work, bool rampUp) {
    for (size_t k = 0;; ++k) {
      Batch& batch = batches_[k % batches_.size()];
      {
        std::unique_lock<std::mutex> lock(mutex_);
        releasedChanged_.wait(lock, [&] { return stopped_ || k - released_ < batches_.size(); });
        if (stopped_) return;
      }
      batch.count = 0;
      batch.last = false;
      bool failed = false;
      try {
        if (batch.items.size() < batchSize_) batch.items.resize(batchSize_);
        const size_t limit = batchLimit(k, rampUp);
        while (batch.count < limit && !batch.last) {
          if (produce(batch.items[batch.count])) {
            ++batch.count;
          } else {
            batch.last = true;
          }
        }
      } catch (...) {
        // The items made before the failure are still worked and consumed.
        failed = true;
        batch.last = true;
        fail(k + 1, false);
      }
      if (work != nullptr) {
        try {
          for (size_t i = 0; i < batch.count; ++i) (*work)(size_t{0}, batch.items[i]);
        } catch (...) {
          fail(k, true);
          return;
        }
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        made_ = k + 1;
        if (work != nullptr) batch.worked = k + 1;
      }
      // One batch is one worker's; with none, the consumer is the only one waiting for it.
      if (work != nullptr) {
        workedChanged_.notify_one();
      } else {
        madeChanged_.notify_one();
      }
      if (batch.last || failed) return;
    }
  }

  template <typename Prepare, typename Work>
  void workAll(Prepare& prepare, Work& work, size_t worker) {
    try {
      prepare(worker);
    } catch (...) {
      // The run fails whether or not a batch is left for this worker, so that the same failure
      // never goes unseen because the others were quicker: what is not taken yet is not consumed.
      size_t at;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        at = claimed_;
      }
      fail(at, true);
      return;
    }
    for (;;) {
      size_t k;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        // A failed producer has still published the batch it failed in.
        madeChanged_.wait(lock, [&] { return stopped_ || lastClaimed_ || claimed_ < made_; });
        if (stopped_ || lastClaimed_) return;
        k = claimed_++;
        if (batches_[k % batches_.size()].last) {
          lastClaimed_ = true;
          lock.unlock();
          madeChanged_.notify_all();  // the other workers end
        }
      }
      Batch& batch = batches_[k % batches_.size()];
      try {
        for (size_t i = 0; i < batch.count; ++i) work(worker, batch.items[i]);
      } catch (...) {
        fail(k, true);
        return;
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        batch.worked = k + 1;
      }
      workedChanged_.notify_one();  // only the consumer waits for a worked batch
    }
  }

  const size_t batchSize_;
  std::vector<Batch> batches_;
  std::mutex mutex_;
  // One for each thing waited for, so that a change wakes only a thread that waits for it, not
  // every thread of the run.
  std::condition_variable madeChanged_;      // workers wait for a batch to take
  std::condition_variable workedChanged_;    // the consumer waits for the next batch worked
  std::condition_variable releasedChanged_;  // the producer waits for a batch to fill again
  size_t made_ = 0;       // batches the producer has filled
  size_t claimed_ = 0;    // batches the workers have taken
  size_t released_ = 0;   // batches the consumer is done with
  bool lastClaimed_ = false;
  bool stopped_ = false;  // the consumer is gone, or a stage failed
  std::exception_ptr error_;
  size_t failedAt_ = 0;   // the first batch not to be consumed after a failure
  std::vector<std::thread> threads_;
};

}  // namespace qor

#endif  // QOR_BASE_ORDERED_WORK_PIPELINE_H_
