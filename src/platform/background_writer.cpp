#include "platform/background_writer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <new>
#include <system_error>

#include "platform/host_fs.h"

namespace qor {

BackgroundWriter::BackgroundWriter(int fd) : fd_(fd) {
  buffers_[0].reset(new char[kBufferSize]);
  buffers_[1].reset(new char[kBufferSize]);
  spare_ = buffers_[1].get();
}

std::unique_ptr<BackgroundWriter> BackgroundWriter::start(int fd) {
  std::unique_ptr<BackgroundWriter> writer;
  try {
    writer.reset(new BackgroundWriter(fd));
    writer->thread_ = std::thread(&BackgroundWriter::run, writer.get());
  } catch (const std::bad_alloc&) {
    return nullptr;
  } catch (const std::system_error&) {
    return nullptr;  // the thread_ of a writer that never started is not joinable
  }
  return writer;
}

BackgroundWriter::~BackgroundWriter() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

char* BackgroundWriter::handOver(char* buffer, size_t n) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return pending_ == nullptr; });
  pending_ = buffer;
  pendingSize_ = n;
  char* next = spare_;
  spare_ = buffer;
  lock.unlock();
  changed_.notify_all();
  return next;
}

bool BackgroundWriter::finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return pending_ == nullptr; });
  return !failed_;
}

namespace {

// Gives the buffer's pages their memory now, on this thread, rather than one page fault at a
// time in the thread that fills it. Only where the kernel can: elsewhere the pages come as
// they are first written.
void populate(char* buffer) {
#ifdef MADV_POPULATE_WRITE
  const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const uintptr_t start = reinterpret_cast<uintptr_t>(buffer);
  const uintptr_t from = (start + page - 1) & ~(page - 1);
  const uintptr_t to = (start + BackgroundWriter::kBufferSize) & ~(page - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
  (void)buffer;
#endif
}

}  // namespace

void BackgroundWriter::run() {
  // The writing starts with the first buffer handed over, while the second is being filled:
  // both get their memory here, while this thread would only wait.
  populate(buffers_[1].get());
  bool firstWritten = false;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return pending_ != nullptr || stopping_; });
    if (pending_ == nullptr) return;
    const char* p = pending_;
    const size_t n = pendingSize_;
    bool failed = failed_;  // after a failed write nothing more reaches the file
    lock.unlock();
    if (!failed && !writeAll(fd_, p, n)) failed = true;
    if (!firstWritten) {
      firstWritten = true;
      populate(buffers_[0].get());
    }
    lock.lock();
    failed_ = failed;
    pending_ = nullptr;
    changed_.notify_all();
  }
}

}  // namespace qor
