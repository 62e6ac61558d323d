#include "mail/outbox.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/confined_path.h"
#include "platform/error_text.h"
#include "platform/host_fs.h"
#include "platform/replacing_file.h"

namespace qor {
namespace {

// A message is forced to the disk by its commit; the folder's entry, once for all, by syncAdded().
// It holds a letter and its address: this account's alone to read.
constexpr ReplacingFile::Options kMessageFile{.mode = 0600, .folderSyncedByCaller = true};

constexpr MailState kAllStates[] = {MailState::kPending,     MailState::kSending,
                                    MailState::kUnconfirmed, MailState::kSent,
                                    MailState::kRefused,     MailState::kDryRun,
                                    MailState::kHeld,        MailState::kRepeat,
                                    MailState::kPrinted};

bool endsWith(std::string_view s, const char* suffix) {
  const size_t n = std::strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// A key becomes a file name as it is, so it may hold nothing that changes the path.
bool plainKey(const std::string& key) {
  if (key.empty() || key.size() > 200) return false;
  for (const char c : key) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// What another account can change in the outbox is sent as this installation's mail: a folder
// of the outbox must belong to this account and be writable by it alone.
bool ownFolder(int fd, const std::string& hostPath, std::string* error) {
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    *error = "cannot read the status of the outbox folder " + hostPath + ": " +
             errorText(errno);
    return false;
  }
  if (info.st_uid != ::geteuid()) {
    *error = "the outbox cannot be used: " + hostPath + " belongs to another account (user " +
             std::to_string(info.st_uid) +
             "), and what it holds would be sent as this installation's mail; remove it, or "
             "give it to the account that runs qorprint (chown)";
    return false;
  }
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    *error = "the outbox cannot be used: " + hostPath +
             " may be written by other accounts, and what they put there would be sent as this "
             "installation's mail; make it writable by its owner alone (chmod go-w)";
    return false;
  }
  return true;
}

bool withinBound(const std::string& message, std::string* error) {
  if (message.size() <= kMaxMessageBytes) return true;
  *error = "the message would hold " + std::to_string(message.size()) + " bytes, more than the " +
           std::to_string(kMaxMessageBytes >> 20) +
           " MiB a message of the outbox may hold (and far more than a mail server takes)";
  return false;
}

bool entryExists(const std::string& hostPath) {
  struct stat info;
  return ::lstat(hostPath.c_str(), &info) == 0;
}

}  // namespace

std::string messageKey(const std::string& spoolDigest, int index) {
  char number[16];
  std::snprintf(number, sizeof number, "%06d", index);
  return spoolDigest.substr(0, 40) + "-" + number;
}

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
    case MailState::kHeld:
      return "retinguts";
    case MailState::kRepeat:
      return "repeticions";
    case MailState::kPrinted:
      return "impresos";
  }
  return "pendents";
}

Outbox::~Outbox() {
  syncAdded();
  unlock();
}

bool Outbox::open(const std::string& workFolder, std::string* error) {
  syncAdded();
  unlock();
  added_.clear();
  std::string base = workFolder;
  if (!base.empty() && base.back() != '\\' && base.back() != '/' && base.back() != ':') {
    base += '\\';
  }
  // Each folder is opened one name at a time: a link in the place of correu/ or of one of its
  // folders is refused, never followed out of the work folder.
  std::vector<std::vector<std::string>> folders = {{"correu"}};
  for (MailState state : kAllStates) folders.push_back({"correu", mailStateFolder(state)});
  for (const std::vector<std::string>& names : folders) {
    ConfinedFolder folder;
    std::string why;
    if (!folder.open(base, names, /*create=*/true, &why)) {
      *error = why.find("symbolic link") != std::string::npos
                   ? "the outbox cannot be used: " + why
                   : "cannot create the outbox folder " + why +
                         "; give the work folder's users the right to write there";
      root_.clear();
      return false;
    }
    if (!ownFolder(folder.fd(), folder.hostPath(), error)) {
      root_.clear();
      return false;
    }
    if (names.size() == 1) root_ = folder.hostPath();
  }
  if (::access(folder(MailState::kPending).c_str(), W_OK) != 0) {
    *error = "cannot write into " + folder(MailState::kPending) + ": " + errorText(errno) +
             "; give the work folder's users the right to write there";
    root_.clear();
    return false;
  }
  if (!record_.open(root_ + "enviats.txt", error)) {
    root_.clear();
    return false;
  }
  return true;
}

bool Outbox::add(const MailDocument& document, const MailSettings& settings, std::string* error,
                 bool* alreadyInOutbox, MailState into) {
  if (alreadyInOutbox != nullptr) *alreadyInOutbox = false;
  if (root_.empty()) {
    *error = "the outbox is not open";
    return false;
  }
  if (!document.key.empty()) {
    if (!plainKey(document.key)) {
      *error = "the message key \"" + document.key + "\" is not a plain name";
      return false;
    }
    const std::string name = document.key + ".eml";
    if (holds(name)) {
      if (alreadyInOutbox != nullptr) *alreadyInOutbox = true;
      return true;
    }
    const std::string message = composeMessage(document, settings, error);
    if (message.empty() || !withinBound(message, error)) return false;
    ReplacingFile file;
    // The outbox's folders and names are its own: no lookup ignoring case, which would scan the
    // whole folder for every message added.
    if (!file.openHost(folder(into) + name, kMessageFile)) {
      *error = file.error();
      return false;
    }
    file.write(message);
    if (!file.commit(false)) {
      // Another run of the same spool added it meanwhile.
      if (entryExists(file.hostPath())) {
        if (alreadyInOutbox != nullptr) *alreadyInOutbox = true;
        return true;
      }
      *error = file.error();
      return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (keepAdded_) added_.insert(name);
    noteAddedInto(into);
    return true;
  }
  const std::string message = composeMessage(document, settings, error);
  if (message.empty() || !withinBound(message, error)) return false;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string name = nextName();
    ReplacingFile file;
    if (!file.openHost(folder(into) + name, kMessageFile)) {
      *error = file.error();
      return false;
    }
    file.write(message);
    if (file.commit(false)) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (keepAdded_) added_.insert(name);
      noteAddedInto(into);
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

// True when `name` is in a folder that a real run sends from or has sent to. The folders are
// looked at in the order a message moves through them, so one that moves meanwhile is still
// seen; one moved back into pendents/ meanwhile makes add()'s exclusive commit fail instead.
bool Outbox::holds(const std::string& name) const {
  for (MailState state : kAllStates) {
    // A dry run's test messages were never sent: they do not stop a real run.
    if (state == MailState::kDryRun) continue;
    if (entryExists(path(state, name))) return true;
  }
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

size_t Outbox::count(MailState state) const {
  size_t n = 0;
  if (root_.empty()) return n;
  DIR* dir = ::opendir(folder(state).c_str());
  if (dir == nullptr) return n;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.' && endsWith(entry->d_name, ".eml")) ++n;
  }
  ::closedir(dir);
  return n;
}

std::vector<std::string> Outbox::listBetween(MailState state, const std::string& after,
                                             const std::string& last, size_t most) const {
  // A max-heap of the smallest names seen so far keeps the memory at `most` names.
  std::vector<std::string> names;
  if (root_.empty() || most == 0) return names;
  DIR* dir = ::opendir(folder(state).c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name[0] == '.' || !endsWith(name, ".eml") || name <= after) continue;
    if (!last.empty() && name > last) continue;
    if (names.size() == most) {
      if (name >= names.front()) continue;
      std::pop_heap(names.begin(), names.end());
      names.back() = name;
    } else {
      names.emplace_back(name);
    }
    std::push_heap(names.begin(), names.end());
  }
  ::closedir(dir);
  std::sort_heap(names.begin(), names.end());
  return names;
}

std::string Outbox::lastName(MailState state) const {
  std::string last;
  if (root_.empty()) return last;
  DIR* dir = ::opendir(folder(state).c_str());
  if (dir == nullptr) return last;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name[0] != '.' && endsWith(name, ".eml") && name > last) last = name;
  }
  ::closedir(dir);
  return last;
}

bool Outbox::read(MailState state, const std::string& name, std::string* message,
                  std::string* error) const {
  const std::string where = path(state, name);
  // O_NONBLOCK: a FIFO put there answers at once instead of holding the run.
  const int fd = ::open(where.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = errno == ELOOP
                 ? where + ": is a symbolic link, which is never followed: it is not sent; "
                           "remove it"
                 : where + ": cannot be read: " + errorText(errno) + "; check the file";
    return false;
  }
  struct stat info;
  bool ok = false;
  if (::fstat(fd, &info) != 0) {
    *error = where + ": cannot be read: " + errorText(errno) + "; check the file";
  } else if (!S_ISREG(info.st_mode)) {
    *error = where + ": is not a regular file, so no message: it is not sent; remove it";
  } else if (info.st_uid != ::geteuid()) {
    *error = where + ": belongs to another account (user " + std::to_string(info.st_uid) +
             "), so this outbox did not write it: it is not sent; remove it";
  } else if (static_cast<unsigned long long>(info.st_size) > kMaxMessageBytes) {
    *error = where + ": holds " + std::to_string(info.st_size) + " bytes, more than the " +
             std::to_string(kMaxMessageBytes >> 20) +
             " MiB a message of the outbox may hold: it is not sent; remove it";
  } else {
    std::string bytes;
    bytes.reserve(static_cast<size_t>(info.st_size));
    char buffer[64 * 1024];
    ok = true;
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        *error = where + ": cannot be read: " + errorText(errno) + "; check the file";
        ok = false;
        break;
      }
      if (got == 0) break;
      // A file that grows while it is read is bounded all the same.
      if (bytes.size() + static_cast<size_t>(got) > kMaxMessageBytes) {
        *error = where + ": grew past the " + std::to_string(kMaxMessageBytes >> 20) +
                 " MiB a message of the outbox may hold: it is not sent; remove it";
        ok = false;
        break;
      }
      bytes.append(buffer, static_cast<size_t>(got));
    }
    if (ok) *message = std::move(bytes);
  }
  ::close(fd);
  return ok;
}

std::string Outbox::folder(MailState state) const { return root_ + mailStateFolder(state) + "/"; }

std::string Outbox::path(MailState state, const std::string& name) const {
  return folder(state) + name;
}

bool Outbox::move(const std::string& name, MailState from, MailState to) const {
  return ::rename(path(from, name).c_str(), path(to, name).c_str()) == 0;
}

bool Outbox::syncFolder(MailState state) const {
  const std::string path = folder(state);
  return folderFlushes_[static_cast<int>(state)].flush([&path] { return syncHostFolder(path); });
}

bool Outbox::syncWithRecord(MailState state) {
  const std::string path = folder(state);
  return folderFlushes_[static_cast<int>(state)].flush([this, &path] {
    // Both are forced by one commit of the file system's journal where it keeps one.
    const bool recorded = record_.force(nullptr);
    return syncHostFolder(path) && recorded;
  });
}

void Outbox::stopKeepingAdded() {
  std::lock_guard<std::mutex> lock(mutex_);
  keepAdded_ = false;
  added_.clear();
}

void Outbox::noteAddedInto(MailState state) {
  if (std::find(addedInto_.begin(), addedInto_.end(), state) == addedInto_.end()) {
    addedInto_.push_back(state);
  }
}

bool Outbox::syncAdded() {
  std::vector<MailState> folders;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    folders.swap(addedInto_);
  }
  bool ok = true;
  for (MailState state : folders) ok = syncFolder(state) && ok;
  return ok;
}

bool Outbox::lockForSending(std::string* error) {
  if (sendingLock_.held()) return true;
  // A lock file only this account can open, so no other account that may read correu/ can hold
  // it and stop the sending.
  switch (sendingLock_.lock(root_, ".enviament", sendingLockWait_)) {
    case FolderLock::Outcome::kHeld:
      return true;
    case FolderLock::Outcome::kBusy:
      *error = "another qorprint is sending the messages of " + root_ + " (" +
               sendingLock_.holder() +
               "); wait until it has ended (or end that process), then run qorprint --resend";
      return false;
    case FolderLock::Outcome::kUnavailable:
      break;
  }
  *error = "cannot lock the outbox " + root_ + " through its file .enviament: " +
           errorText(errno) + "; make correu/ writable for the account that runs qorprint";
  return false;
}

void Outbox::unlock() { sendingLock_.unlock(); }

}  // namespace qor
