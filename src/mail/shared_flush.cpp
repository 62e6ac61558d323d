#include "mail/shared_flush.h"

namespace qor {

bool SharedFlush::flush(const std::function<bool()>& flush) {
  std::unique_lock<std::mutex> lock(mutex_);
  const uint64_t me = ++asked_;
  const uint64_t failuresBefore = failures_;
  while (covered_ < me) {
    if (running_) {
      finished_.wait(lock);
      continue;
    }
    // Every caller that has asked so far wrote before this flush begins.
    running_ = true;
    const uint64_t covers = asked_;
    lock.unlock();
    const bool ok = flush();
    lock.lock();
    running_ = false;
    covered_ = covers;
    if (!ok) ++failures_;
    finished_.notify_all();
  }
  return failures_ == failuresBefore;
}

}  // namespace qor
