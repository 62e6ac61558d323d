#include "platform/replacing_file.h"

#include <errno.h>
#include <unistd.h>

#include <random>

#include "platform/error_text.h"

namespace qor {

ReplacingFile::~ReplacingFile() { discard(); }

bool ReplacingFile::open(const std::string& path, unsigned mode) {
  discard();
  error_.clear();
  target_ = hostPathForCreate(path);
  return openTarget(path, mode);
}

bool ReplacingFile::openHost(const std::string& hostPath, unsigned mode) {
  discard();
  error_.clear();
  target_ = hostPath;
  return openTarget(hostPath, mode);
}

bool ReplacingFile::openTarget(const std::string& shown, unsigned mode) {
  if (target_.empty() || target_.back() == '/') {
    error_ = "no file name in '" + shown + "'";
    return false;
  }
  const size_t slash = target_.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  std::random_device seed;
  std::mt19937 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    // A dot first keeps the half-written file out of listings and globs of the folder. The name
    // is ours and goes to the host as it is, never through a lookup of the folder.
    const std::string candidate =
        folder + "." + name + "." + std::to_string(random() % 1000000) + ".tmp";
    bool existed = false;
    if (file_.createExclusive(candidate, mode, &existed)) {
      temporary_ = candidate;
      return true;
    }
    if (!existed) {
      error_ = std::string("cannot create a file in ") + (folder.empty() ? "." : folder) + ": " +
               errorText(errno);
      return false;
    }
  }
  error_ = "no free temporary name in " + (folder.empty() ? std::string(".") : folder);
  return false;
}

bool ReplacingFile::commit(bool replaceExisting) {
  if (temporary_.empty()) {
    if (error_.empty()) error_ = "the file was not opened";
    return false;
  }
  bool ok = file_.sync();
  ok = file_.close() && ok;
  if (!ok) {
    error_ = "cannot write " + target_ + " (disk full or file too large?)";
  } else if (replaceExisting) {
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
      error_ = "cannot rename into " + target_ + ": " + errorText(errno);
      ok = false;
    }
  } else if (::link(temporary_.c_str(), target_.c_str()) != 0) {
    // link() fails on an existing target, so a file that appeared meanwhile is never replaced.
    error_ = errno == EEXIST ? target_ + " exists already"
                             : "cannot create " + target_ + ": " + errorText(errno);
    ok = false;
  } else {
    ::unlink(temporary_.c_str());
  }
  if (!ok) ::unlink(temporary_.c_str());
  temporary_.clear();
  return ok;
}

void ReplacingFile::discard() {
  if (temporary_.empty()) return;
  file_.close();
  ::unlink(temporary_.c_str());
  temporary_.clear();
}

}  // namespace qor
