#ifndef QOR_RENDER_RENDER_TARGET_H_
#define QOR_RENDER_RENDER_TARGET_H_

#include <string>
#include <string_view>

#include "platform/replacing_file.h"

namespace qor {

class ConfinedFolder;

// Where a renderer's bytes go: a file that readers see whole or not at all (a temporary file
// renamed into place, never written through a link), or a string in memory. One renderer, one
// target; a target dropped before finish() leaves an earlier file as it was.
class RenderTarget {
 public:
  // False, with "cannot create the file" in `error`, when no temporary file can be made.
  bool beginFile(const std::string& path, std::string* error);
  // The same for the file `name` of an open folder, made and renamed through it.
  bool beginFile(const ConfinedFolder& folder, const std::string& name, std::string* error);
  // Writes to the open descriptor `fd` from where it stands, a buffer at a time, the last by
  // finish(); the caller keeps and closes it.
  bool beginDescriptor(int fd, std::string* error);
  // Appends to `out`, which must outlive the target's use.
  bool beginMemory(std::string* out, std::string* error);
  bool begun() const { return begun_; }
  void write(std::string_view bytes);
  // The file renamed into place / the buffer complete. False, with "cannot write the file" in
  // `error`, when any write failed; the target is then as it was before.
  bool finish(std::string* error);
  // Drops what was written; an earlier file stays.
  void discard();

 private:
  static constexpr size_t kBufferBytes = 64 * 1024;
  void flushDescriptor();

  ReplacingFile file_;
  std::string* memory_ = nullptr;
  int fd_ = -1;  // with beginDescriptor()
  std::string buffer_;  // what goes to fd_ next
  bool fdFailed_ = false;
  bool begun_ = false;
};

}  // namespace qor

#endif  // QOR_RENDER_RENDER_TARGET_H_
