#include "platform/replacing_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cstring>
#include <random>

#include "platform/confined_path.h"
#include "platform/error_text.h"

namespace qor {

ReplacingFile::~ReplacingFile() {
  discard();
  closeFolder();
}

void ReplacingFile::closeFolder() {
  if (folderFd_ >= 0) ::close(folderFd_);
  folderFd_ = -1;
  targetName_.clear();
}

bool ReplacingFile::openIn(const ConfinedFolder& folder, const std::string& name,
                           unsigned mode) {
  discard();
  closeFolder();
  error_.clear();
  target_ = folder.hostPath() + name;
  if (!folder.isOpen() || name.empty() || name.find('/') != std::string::npos) {
    error_ = "no file name in '" + target_ + "'";
    return false;
  }
  folderFd_ = ::fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0);
  if (folderFd_ < 0) {
    error_ = "cannot keep the folder " + folder.hostPath() + " open: " + errorText(errno);
    return false;
  }
  // An existing file whose name differs only in case is the one replaced, as the host layer
  // matches names.
  const std::string existing = folder.entryIgnoringCase(name);
  targetName_ = existing.empty() ? name : existing;
  target_ = folder.hostPath() + targetName_;
  return openTarget(target_, Options{.mode = mode});
}

bool ReplacingFile::open(const std::string& path, const Options& options) {
  discard();
  closeFolder();
  error_.clear();
  target_ = hostPathForCreate(path);
  return openTarget(path, options);
}

bool ReplacingFile::openHost(const std::string& hostPath, const Options& options) {
  discard();
  closeFolder();
  error_.clear();
  target_ = hostPath;
  return openTarget(hostPath, options);
}

bool ReplacingFile::openTarget(const std::string& shown, const Options& options) {
  if (target_.empty() || target_.back() == '/') {
    error_ = "no file name in '" + shown + "'";
    return false;
  }
  const size_t slash = target_.rfind('/');
  folder_ = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  name_ = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  digitName_ = options.digitTemporaryName;
  // Read before the temporary file exists, so that it is the old file's, whatever comes after.
  syncsFolder_ = !options.folderSyncedByCaller;
  keepsOwner_ = options.keepOwnership && hostFileOwnership(target_, &ownership_);
  if (!keepsOwner_) ownership_.mode = options.mode;
  const int at = folderFd_ >= 0 ? folderFd_ : AT_FDCWD;
  std::random_device seed;
  std::mt19937 random(seed());
  // Readable by the owner alone until commit() gives it its bits.
  if (options.unnamedTemporary && openLinkedTemporary(at, random)) return true;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string candidate = temporaryName(random);
    bool existed = false;
    if (file_.createExclusiveAt(at, candidate, 0600, &existed)) {
      temporary_ = candidate;
      return true;
    }
    if (!existed) {
      error_ = std::string("cannot create a file in ") + (folder_.empty() ? "." : folder_) +
               ": " + errorText(errno);
      return false;
    }
  }
  error_ = "no free temporary name in " + (folder_.empty() ? std::string(".") : folder_);
  return false;
}

bool ReplacingFile::openLinkedTemporary(int at, std::mt19937& random) {
  // Made without a name, the file gets its room on the disk while other writers go on changing
  // the folder; made by name, that is done under the folder's lock, which every writer into the
  // folder waits for. Linked through /proc: any refusal (a kernel or file system without
  // unnamed files, no /proc) leaves the creation by name, which then says what failed.
  if (!file_.createUnnamedAt(at, folderFd_ >= 0 || folder_.empty() ? "." : folder_, 0600)) {
    return false;
  }
  const std::string from = "/proc/self/fd/" + std::to_string(file_.descriptor());
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string candidate = temporaryName(random);
    if (::linkat(AT_FDCWD, from.c_str(), at, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temporary_ = candidate;
      return true;
    }
    if (errno != EEXIST) break;
  }
  file_.close();
  return false;
}

std::string ReplacingFile::temporaryName(std::mt19937& random) const {
  // A dot first keeps the half-written file out of listings and globs of the folder. The name
  // is ours and goes to the host as it is, never through a lookup of the folder.
  // In an open folder the names are the folder's own; else whole host paths.
  std::string candidate = folderFd_ >= 0 ? "" : folder_;
  if (digitName_) {
    for (int i = 0; i < 8; ++i) candidate += static_cast<char>('0' + random() % 10);
  } else {
    candidate += "." + name_ + "." + std::to_string(random() % 1000000);
  }
  return candidate + ".tmp";
}

bool ReplacingFile::commit(bool replaceExisting) {
  if (temporary_.empty()) {
    if (error_.empty()) error_ = "the file was not opened";
    return false;
  }
  // On the open file, never by name: a name swapped for a link meanwhile changes nothing else.
  bool ok = keepsOwner_ ? file_.takeOwnership(ownership_) : file_.setMode(ownership_.mode);
  if (!ok) error_ = "cannot set the permissions of " + target_ + ": " + errorText(errno);
  const bool written = file_.sync();
  ok = file_.close() && written && ok;
  const int at = folderFd_ >= 0 ? folderFd_ : AT_FDCWD;
  const char* target = folderFd_ >= 0 ? targetName_.c_str() : target_.c_str();
  if (!ok) {
    if (error_.empty()) error_ = "cannot write " + target_ + " (disk full or file too large?)";
  } else if (replaceExisting) {
    if (::renameat(at, temporary_.c_str(), at, target) != 0) {
      error_ = "cannot rename into " + target_ + ": " + errorText(errno);
      ok = false;
    }
  } else if (!keepExisting(at, target)) {
    // Neither a rename nor a link goes over an existing target, so a file that appeared
    // meanwhile is never replaced.
    error_ = errno == EEXIST ? target_ + " exists already"
                             : "cannot create " + target_ + ": " + errorText(errno);
    ok = false;
  }
  if (!ok) ::unlinkat(at, temporary_.c_str(), 0);
  temporary_.clear();
  if (ok && syncsFolder_ &&
      !(folderFd_ >= 0 ? ::fsync(folderFd_) == 0 || errno == EINVAL : syncHostFolder(folder_))) {
    // The file is in place for every reader; only a power cut could still take the new name.
    error_ = "cannot force the folder of " + target_ + " to the disk: " + errorText(errno);
    ok = false;
  }
  return ok;
}

bool ReplacingFile::keepExisting(int at, const char* target) {
  // One change to the folder where the file system renames without replacing; else a link
  // and the removal of the temporary name.
  if (::renameat2(at, temporary_.c_str(), at, target, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (::linkat(at, temporary_.c_str(), at, target, RENAME_NOREPLACE) != 0) return false;
  ::unlinkat(at, temporary_.c_str(), 0);
  return true;
}

void ReplacingFile::discard() {
  if (temporary_.empty()) return;
  file_.close();
  ::unlinkat(folderFd_ >= 0 ? folderFd_ : AT_FDCWD, temporary_.c_str(), 0);
  temporary_.clear();
}

int removeLeftTemporaries(const std::string& hostFolder, const std::string& name) {
  DIR* dir = ::opendir(hostFolder.empty() ? "." : hostFolder.c_str());
  if (dir == nullptr) return 0;
  std::vector<std::string> left;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string file = entry->d_name;
    const size_t dot = file.size() > 5 ? file.rfind('.', file.size() - 5) : std::string::npos;
    if (file[0] != '.' || file.size() < 8 || file.compare(file.size() - 4, 4, ".tmp") != 0 ||
        dot == std::string::npos || dot == 0 || dot + 1 >= file.size() - 4) {
      continue;
    }
    bool digits = true;
    for (size_t i = dot + 1; i < file.size() - 4; ++i) {
      digits = digits && file[i] >= '0' && file[i] <= '9';
    }
    if (digits && (name.empty() || file.compare(1, dot - 1, name) == 0)) left.push_back(file);
  }
  ::closedir(dir);
  int removed = 0;
  for (const std::string& file : left) {
    removed += removeHostFile(hostFolder + file) ? 1 : 0;
  }
  return removed;
}

}  // namespace qor
