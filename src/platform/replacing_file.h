#ifndef QOR_PLATFORM_REPLACING_FILE_H_
#define QOR_PLATFORM_REPLACING_FILE_H_

#include <string>
#include <string_view>

#include "platform/host_fs.h"

namespace qor {

class ConfinedFolder;

// A file that readers see whole or not at all: the bytes go to a fresh temporary file in the
// target's folder, created exclusively, and commit() renames it into place. A link standing in
// the target's place is replaced, never written through. Dropped without commit(), or when any
// write failed, the temporary file is removed and the target stays as it was.
class ReplacingFile {
 public:
  ReplacingFile() = default;
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Starts the file that will become `path` (a system path, "\" or "/"); `mode` gives its
  // permission bits. False, with error(), when no temporary file can be created there.
  bool open(const std::string& path, unsigned mode = 0644);
  // The same for a target already in host form, taken as it is spelt: for folders and names the
  // program makes itself, which need no case-insensitive lookup (a scan of the whole folder).
  bool openHost(const std::string& hostPath, unsigned mode = 0644);
  // The same for the file `name` of an open folder: the temporary file is made, and renamed,
  // through the folder's descriptor, so the bytes land in the folder that was checked even when
  // its name is swapped for a link meanwhile.
  bool openIn(const ConfinedFolder& folder, const std::string& name, unsigned mode = 0644);
  void write(std::string_view bytes) { file_.write(bytes); }
  // Flushes, forces the bytes to the disk and renames the file into place. With
  // `replaceExisting` false an existing target is kept and commit() fails. False, with error(),
  // when anything failed; the temporary file is then gone.
  bool commit(bool replaceExisting = true);
  void discard();

  // The target's host path, once open() has been called.
  const std::string& hostPath() const { return target_; }
  const std::string& error() const { return error_; }

 private:
  bool openTarget(const std::string& shown, unsigned mode);
  void closeFolder();

  OutputFile file_;
  std::string target_;
  std::string temporary_;
  int folderFd_ = -1;       // with openIn(): the folder, and the names below are in it
  std::string targetName_;  // with openIn(): the target's name in the folder
  std::string error_;
};

}  // namespace qor

#endif  // QOR_PLATFORM_REPLACING_FILE_H_
