#ifndef QOR_PLATFORM_REPLACING_FILE_H_
#define QOR_PLATFORM_REPLACING_FILE_H_

#include <random>
#include <string>
#include <string_view>

#include "platform/host_fs.h"

namespace qor {

class ConfinedFolder;

// The one way a program publishes a file: readers see it whole or not at all, and after a power
// cut its name holds the whole old file or the whole new one. The bytes go to a fresh temporary
// file in the target's folder, created exclusively; commit() forces them to the disk, renames
// the file into place and forces the folder's entry to the disk too. A link standing in the
// target's place is replaced, never written through. The file gets exactly the permission bits
// it is given, whatever the umask. Dropped without commit(), or when any write failed, the
// temporary file is removed and the target stays as it was.
class ReplacingFile {
 public:
  struct Options {
    // The permission bits of the new file, set as they are, whatever the umask.
    unsigned mode = 0644;
    // A file that replaces an existing one keeps its permission bits and, where the process
    // may, its owner and group; `mode` then serves only a file that is new.
    bool keepOwnership = false;
    // The temporary file is "NNNNNNNN.tmp" (eight random digits) beside the target, the name
    // the suite's profile writers give theirs, instead of a hidden ".name.NNNNNN.tmp".
    bool digitTemporaryName = false;
    // commit() leaves the folder to the caller, who forces it to the disk once for a batch of
    // files published into it (syncHostFolder): a folder's sync costs as much as a small file's,
    // and the outbox takes thousands of messages in a run.
    bool folderSyncedByCaller = false;
    // The temporary file is made without a name and linked under its own at once, where the
    // file system allows it: writers into one folder then do not wait on each other while the
    // file system finds each new file its room. False creates it under its name, as where
    // unnamed files are refused.
    bool unnamedTemporary = true;
  };

  ReplacingFile() = default;
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Starts the file that will become `path` (a system path, "\" or "/"). False, with error(),
  // when no temporary file can be created there.
  bool open(const std::string& path, const Options& options);
  bool open(const std::string& path, unsigned mode = 0644) {
    return open(path, Options{.mode = mode});
  }
  // The same for a target already in host form, taken as it is spelt: for folders and names the
  // program makes itself, which need no case-insensitive lookup (a scan of the whole folder).
  bool openHost(const std::string& hostPath, const Options& options);
  bool openHost(const std::string& hostPath, unsigned mode = 0644) {
    return openHost(hostPath, Options{.mode = mode});
  }
  // The same for the file `name` of an open folder: the temporary file is made, renamed and
  // synced through the folder's descriptor, so the bytes land in the folder that was checked
  // even when its name is swapped for a link meanwhile.
  bool openIn(const ConfinedFolder& folder, const std::string& name, unsigned mode = 0644);
  void write(std::string_view bytes) { file_.write(bytes); }
  // Sets the bits, flushes, forces the bytes to the disk, renames the file into place and forces
  // the folder to the disk. With `replaceExisting` false an existing target is kept and commit()
  // fails. False, with error(), when anything failed; the temporary file is then gone.
  bool commit(bool replaceExisting = true);
  void discard();

  // The target's host path, once open() has been called.
  const std::string& hostPath() const { return target_; }
  const std::string& error() const { return error_; }

 private:
  bool openTarget(const std::string& shown, const Options& options);
  bool openLinkedTemporary(int at, std::mt19937& random);
  std::string temporaryName(std::mt19937& random) const;
  bool keepExisting(int at, const char* target);
  void closeFolder();

  OutputFile file_;
  std::string target_;
  std::string folder_;  // the target's folder, "" for the current one
  std::string temporary_;  // with openIn(), a name in folderFd_; else a host path
  int folderFd_ = -1;      // with openIn(): the open folder of the target
  std::string targetName_;  // with openIn(): the target's name in it
  HostFileOwnership ownership_;  // the old file's, when it is kept; else only the mode counts
  bool keepsOwner_ = false;
  bool syncsFolder_ = true;
  std::string name_;  // the target's name in folder_, for the temporary names
  bool digitName_ = false;
  std::string error_;
};

// Removes from the host folder `hostFolder` the temporary files that ReplacingFiles for the
// file `name` (for any file when `name` is empty) left behind when their process ended before
// commit() or discard(): ".NAME.DIGITS.tmp". Returns how many it removed.
int removeLeftTemporaries(const std::string& hostFolder, const std::string& name);

}  // namespace qor

#endif  // QOR_PLATFORM_REPLACING_FILE_H_
