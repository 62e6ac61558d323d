#include "print/document_queue.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <utility>

namespace qor {

DocumentQueue::DocumentQueue(int workers, std::function<void(DocumentPages&)> work)
    : work_(std::move(work)), capacity_(2 * static_cast<size_t>(workers < 1 ? 1 : workers)) {
  for (int i = 0; i < (workers < 1 ? 1 : workers); ++i) threads_.emplace_back([this] { run(); });
}

DocumentQueue::~DocumentQueue() { finish(); }

void DocumentQueue::add(DocumentPages&& document) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return waiting_.size() < capacity_; });
  waiting_.push_back(std::move(document));
  changed_.notify_all();
}

void DocumentQueue::addWorkers(int more) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closing_) return;
  for (int i = 0; i < more; ++i) {
    threads_.emplace_back([this] { run(); });
    capacity_ += 2;
  }
  changed_.notify_all();
}

void DocumentQueue::finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  if (!threads_.empty()) releaseFreeMemory();
  threads_.clear();
}

// Each worker drew in a malloc arena of its own, which keeps the pages it freed; what the run
// does next (sending) would otherwise stand on top of every worker's last document.
void releaseFreeMemory() {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

long DocumentQueue::done() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return done_;
}

void DocumentQueue::run() {
  for (;;) {
    DocumentPages document;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return closing_ || !waiting_.empty(); });
      if (waiting_.empty()) return;
      document = std::move(waiting_.front());
      waiting_.erase(waiting_.begin());
      changed_.notify_all();
    }
    work_(document);
    std::lock_guard<std::mutex> lock(mutex_);
    ++done_;
  }
}

}  // namespace qor
