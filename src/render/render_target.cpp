/*
 * Passes a renderer's bytes on to a string, a buffered descriptor or a replacing file. Each begin
 * first discards what was under way; memory_ and fd_ then tell write and finish which destination
 * is meant, and the file is the case left when neither is set. After finish or discard the target
 * can begin again.
 */
#include "render/render_target.h"

#include <errno.h>
#include <unistd.h>

namespace qor {

bool RenderTarget::beginFile(const std::string& path, std::string* error) {
  discard();
  if (!file_.open(path)) {
    *error = "cannot create the file";
    return false;
  }
  begun_ = true;
  return true;
}

bool RenderTarget::beginFile(const ConfinedFolder& folder, const std::string& name,
                             std::string* error) {
  discard();
  if (!file_.openIn(folder, name)) {
    *error = "cannot create the file";
    return false;
  }
  begun_ = true;
  return true;
}

bool RenderTarget::beginDescriptor(int fd, std::string* error) {
  discard();
  if (fd < 0) {
    *error = "cannot create the file";
    return false;
  }
  fd_ = fd;
  begun_ = true;
  return true;
}

bool RenderTarget::beginMemory(std::string* out, std::string* error) {
  (void)error;  // memory cannot fail to begin
  discard();
  memory_ = out;
  begun_ = true;
  return true;
}

void RenderTarget::write(std::string_view bytes) {
  if (memory_ != nullptr) {
    memory_->append(bytes);
  } else if (fd_ >= 0) {
    // cairo hands its PDF over a few bytes at a time: one system call for each would cost more
    // than the bytes.
    buffer_.append(bytes);
    if (buffer_.size() >= kBufferBytes) flushDescriptor();
  } else if (begun_) {
    file_.write(bytes);
  }
}

void RenderTarget::flushDescriptor() {
  std::string_view bytes = buffer_;
  // write may take fewer bytes than it is given, so the loop goes on with the rest. An interrupted
  // call is repeated; a result of 0 counts as a failure, since repeating it might never end.
  while (!fdFailed_ && !bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      fdFailed_ = true;
      break;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  // Cleared after a failure too, so the buffer does not grow while the renderer keeps writing;
  // fdFailed_ holds the failure for finish.
  buffer_.clear();
}

bool RenderTarget::finish(std::string* error) {
  if (!begun_) {
    *error = "cannot create the file";
    return false;
  }
  begun_ = false;
  if (memory_ != nullptr) {
    // Forgetting the string here keeps later writes out of the finished document.
    memory_ = nullptr;
    return true;
  }
  if (fd_ >= 0) {
    flushDescriptor();
    const bool failed = fdFailed_;
    fd_ = -1;
    fdFailed_ = false;
    if (failed) *error = "cannot write the file";
    return !failed;
  }
  if (!file_.commit()) {
    *error = "cannot write the file";
    return false;
  }
  return true;
}

void RenderTarget::discard() {
  file_.discard();
  memory_ = nullptr;
  fd_ = -1;
  fdFailed_ = false;
  buffer_.clear();
  begun_ = false;
}

}  // namespace qor
