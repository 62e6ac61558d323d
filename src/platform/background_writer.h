#ifndef QOR_PLATFORM_BACKGROUND_WRITER_H_
#define QOR_PLATFORM_BACKGROUND_WRITER_H_

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>

namespace qor {

// Writes the buffers of a large output file on a thread of its own, one at a time and in the
// order they are handed over, while the thread that makes the bytes fills the next buffer: the
// kernel's copying of a mailing's spool then overlaps the work of laying it out. It owns two
// buffers, which take turns; the bytes that reach the file, and where a failing write cuts them
// off, are those of writing each buffer in place.
class BackgroundWriter {
 public:
  static constexpr size_t kBufferSize = 1024 * 1024;

  // Null when no thread can be started; the caller then writes in place.
  static std::unique_ptr<BackgroundWriter> start(int fd);

  // Waits for the buffer being written and ends the thread.
  ~BackgroundWriter();
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  // The buffer to fill first (kBufferSize bytes).
  char* firstBuffer() { return buffers_[0].get(); }
  // Queues the first `n` bytes of `buffer`, the one being filled, and returns the other buffer
  // once its bytes are written.
  char* handOver(char* buffer, size_t n);
  // Waits until every byte handed over is written; false once any write failed.
  bool finish();

 private:
  explicit BackgroundWriter(int fd);
  void run();

  const int fd_;
  std::unique_ptr<char[]> buffers_[2];
  std::mutex mutex_;
  std::condition_variable changed_;
  const char* pending_ = nullptr;  // the buffer the thread is to write or is writing
  size_t pendingSize_ = 0;
  char* spare_ = nullptr;  // the buffer not being filled: free once pending_ is null
  bool failed_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace qor

#endif  // QOR_PLATFORM_BACKGROUND_WRITER_H_
