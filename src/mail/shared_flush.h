#ifndef QOR_MAIL_SHARED_FLUSH_H_
#define QOR_MAIL_SHARED_FLUSH_H_

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace qor {

// Group commit for one file or folder: a caller asks that what it wrote before the call be on
// the disk, and callers that ask while a flush runs share the next one, so that several
// sending threads make their messages durable with one flush of the disk rather than one each.
// A flush covers exactly the callers that asked before it began.
class SharedFlush {
 public:
  // Runs `flush` (true when it succeeded), or waits for one that began after this call;
  // true once what the caller wrote before the call is on the disk. False when the flush that
  // covers the caller failed, or when any flush failed while it waited (it cannot tell which).
  bool flush(const std::function<bool()>& flush);

 private:
  std::mutex mutex_;
  std::condition_variable finished_;
  uint64_t asked_ = 0;    // callers so far, each numbered
  uint64_t covered_ = 0;  // callers up to this number are covered by a flush that ended
  uint64_t failures_ = 0;
  bool running_ = false;
};

}  // namespace qor

#endif  // QOR_MAIL_SHARED_FLUSH_H_
