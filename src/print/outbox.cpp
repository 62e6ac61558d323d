#include "print/outbox.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/host_fs.h"
#include "platform/replacing_file.h"

namespace qor {
namespace {

constexpr MailState kAllStates[] = {MailState::kPending,     MailState::kSending,
                                    MailState::kUnconfirmed, MailState::kSent,
                                    MailState::kRefused,     MailState::kDryRun};

bool endsWith(const std::string& s, const char* suffix) {
  const size_t n = std::strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

}  // namespace

const char* mailStateFolder(MailState state) {
  switch (state) {
    case MailState::kPending:
      return "pendents";
    case MailState::kSending:
      return "enviant";
    case MailState::kUnconfirmed:
      return "per-confirmar";
    case MailState::kSent:
      return "enviats";
    case MailState::kRefused:
      return "rebutjats";
    case MailState::kDryRun:
      return "proves";
  }
  return "pendents";
}

Outbox::~Outbox() { unlock(); }

bool Outbox::open(const std::string& workFolder, std::string* error) {
  unlock();
  added_.clear();
  std::string base = workFolder;
  if (!base.empty() && base.back() != '\\' && base.back() != '/' && base.back() != ':') {
    base += '\\';
  }
  const std::string system = base + "correu";
  createFolder(system);
  root_ = hostPathForLookup(system) + "/";
  for (MailState state : kAllStates) {
    const std::string name = system + "\\" + mailStateFolder(state);
    if (!createFolder(name)) {
      *error = "cannot create the outbox folder " + hostPathForCreate(name) + ": " +
               std::strerror(errno) + "; give the work folder's users the right to write there";
      root_.clear();
      return false;
    }
  }
  if (::access(folder(MailState::kPending).c_str(), W_OK) != 0) {
    *error = "cannot write into " + folder(MailState::kPending) + ": " + std::strerror(errno) +
             "; give the work folder's users the right to write there";
    root_.clear();
    return false;
  }
  return true;
}

bool Outbox::add(const MailDocument& document, const MailSettings& settings, std::string* error) {
  if (root_.empty()) {
    *error = "the outbox is not open";
    return false;
  }
  const std::string message = composeMessage(document, settings, error);
  if (message.empty()) return false;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string name = nextName();
    ReplacingFile file;
    if (!file.open(folder(MailState::kPending) + name)) {
      *error = file.error();
      return false;
    }
    file.write(message);
    if (file.commit(false)) {
      std::lock_guard<std::mutex> lock(mutex_);
      added_.insert(std::upper_bound(added_.begin(), added_.end(), name), name);
      return true;
    }
    if (::access(file.hostPath().c_str(), F_OK) != 0) {
      *error = file.error();
      return false;
    }
  }
  *error = "no free message name in " + folder(MailState::kPending);
  return false;
}

std::string Outbox::nextName() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Names sort in the order they were given out: time, process, then a count.
  const time_t now = ::time(nullptr);
  struct tm local;
  ::localtime_r(&now, &local);
  char stamp[32];
  ::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  char name[96];
  std::snprintf(name, sizeof name, "%s-%ld-%08u.eml", stamp, static_cast<long>(::getpid()),
                ++sequence_);
  return name;
}

std::vector<std::string> Outbox::list(MailState state) const {
  std::vector<std::string> names;
  if (root_.empty()) return names;
  DIR* dir = ::opendir(folder(state).c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    // Dot files are ReplacingFile's temporary files, never messages.
    if (name[0] != '.' && endsWith(name, ".eml")) names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

std::string Outbox::folder(MailState state) const { return root_ + mailStateFolder(state) + "/"; }

std::string Outbox::path(MailState state, const std::string& name) const {
  return folder(state) + name;
}

bool Outbox::move(const std::string& name, MailState from, MailState to) const {
  return ::rename(path(from, name).c_str(), path(to, name).c_str()) == 0;
}

bool Outbox::syncFolder(MailState state) const {
  const int fd = ::open(folder(state).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool Outbox::lockForSending(std::string* error) {
  if (lockFd_ >= 0) return true;
  const std::string lockPath = root_ + ".enviament";
  const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    *error = "cannot open the lock file " + lockPath + ": " + std::strerror(errno);
    return false;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    *error = "another qorprint is sending the messages of " + root_ +
             "; wait until it has ended, then run qorprint --resend";
    return false;
  }
  lockFd_ = fd;
  return true;
}

void Outbox::unlock() {
  if (lockFd_ < 0) return;
  ::close(lockFd_);
  lockFd_ = -1;
}

}  // namespace qor
