#include "platform/host_fs.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/background_writer.h"

namespace qor {
namespace {

bool entryExists(const std::string& hostPath) {
  struct stat st;
  return ::lstat(hostPath.c_str(), &st) == 0;
}

bool sameIgnoringCase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// The name of the entry of folder `dir` (a host path, "" for the current folder) that equals
// `name` ignoring case; `name` itself when there is none. An exact match always wins.
std::string matchEntry(const std::string& dir, const std::string& name) {
  std::string full = dir.empty() ? name : dir + name;
  if (name.empty() || name == "." || name == ".." || entryExists(full)) return name;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return name;
  std::string found = name;
  while (struct dirent* e = ::readdir(d)) {
    if (sameIgnoringCase(name, e->d_name)) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

std::string slashes(const std::string& path) {
  std::string p = path;
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  return p;
}

// Resolves every component of `p` (slashes already turned) case-insensitively; the last one
// only when `includeLast`.
std::string resolve(const std::string& p, bool includeLast) {
  std::string out;
  size_t i = 0;
  if (!p.empty() && p[0] == '/') {
    out = "/";
    i = 1;
  }
  while (i <= p.size()) {
    size_t slash = p.find('/', i);
    bool last = slash == std::string::npos;
    std::string name = p.substr(i, last ? std::string::npos : slash - i);
    if (last) {
      out += includeLast ? matchEntry(out, name) : name;
      break;
    }
    out += matchEntry(out, name);
    out += '/';
    i = slash + 1;
  }
  return out;
}

bool isRegularFile(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

bool clearNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags != -1 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// True for a regular file that only this account can change: its own, with one name, writable
// by no one else. Another account's file (even an empty one made beforehand, mode 0666) or a
// second name of another file would let someone else read or add to what the run writes.
bool ownPrivateFile(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1 &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Opens the host file `host` for writing, creating it or emptying it, on a regular file only.
// What is not a private file of this account's stands in the way: a symbolic link (writing
// through it would empty and overwrite whatever it points to), another account's file, a second
// name of another file; it is removed and a fresh file made (mode 0600, without following a
// link, only where no entry is). A FIFO or a device is left as it was. -1 when no regular file
// can be had there.
int openRegularForWriting(const std::string& host) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    struct stat st;
    if (::lstat(host.c_str(), &st) != 0) {
      if (errno != ENOENT) return -1;
      const int fd =
          ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd >= 0 || errno != EEXIST) return fd;
      continue;  // another entry took the name meanwhile
    }
    if (S_ISLNK(st.st_mode) || (S_ISREG(st.st_mode) && !ownPrivateFile(st))) {
      if (::unlink(host.c_str()) != 0) return -1;
      continue;  // gone; another may take its place before the next look
    }
    const int fd = ::open(host.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT || errno == ELOOP) continue;
      return -1;
    }
    // Emptied only once known to be a private regular file: a FIFO or a device is left as it
    // was, and a file swapped in since the look is looked at again.
    struct stat opened;
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      ::close(fd);
      return -1;
    }
    if (!ownPrivateFile(opened)) {
      ::close(fd);
      continue;
    }
    if (!clearNonBlocking(fd) || ::ftruncate(fd, 0) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }
  return -1;
}

}  // namespace

std::string hostPathForLookup(const std::string& path) {
  std::string p = slashes(path);
  if (p.empty() || entryExists(p)) return p;
  return resolve(p, true);
}

std::string hostPathForCreate(const std::string& path) { return hostPathForLookup(path); }

bool isWritableRegularFile(const std::string& path) {
  std::string host = hostPathForLookup(path);
  struct stat st;
  if (host.empty() || ::stat(host.c_str(), &st) != 0) return false;
  return S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) != 0;
}

bool removeFile(const std::string& path) {
  std::string host = hostPathForLookup(path);
  return !host.empty() && ::unlink(host.c_str()) == 0;
}

bool createFolder(const std::string& path) {
  std::string host = hostPathForCreate(path);
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  if (host.empty()) return false;
  struct stat st;
  if (::mkdir(host.c_str(), 0777) != 0 && errno != EEXIST) return false;
  return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool hostFileMode(const std::string& hostPath, unsigned* mode) {
  struct stat st;
  if (::stat(hostPath.c_str(), &st) != 0) return false;
  *mode = st.st_mode & 07777;
  return true;
}

bool hostFileOwnership(const std::string& hostPath, HostFileOwnership* ownership) {
  struct stat st;
  if (::stat(hostPath.c_str(), &st) != 0) return false;
  ownership->mode = st.st_mode & 07777;
  ownership->owner = st.st_uid;
  ownership->group = st.st_gid;
  return true;
}

bool setHostFileMode(const std::string& hostPath, unsigned mode) {
  return ::chmod(hostPath.c_str(), static_cast<mode_t>(mode)) == 0;
}

bool removeHostFile(const std::string& hostPath) { return ::unlink(hostPath.c_str()) == 0; }

int openUnnamedFile(const std::string& hostFolder) {
  const std::string folder = hostFolder.empty() ? "." : hostFolder;
#ifdef O_TMPFILE
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
#endif
  const std::string base = (folder.back() == '/' ? folder : folder + "/") + ".qor-unnamed-" +
                           std::to_string(::getpid()) + "-";
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string name = base + std::to_string(attempt) + ".tmp";
    const int made =
        ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (made >= 0) {
      ::unlink(name.c_str());
      return made;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

bool renameHostFile(const std::string& fromHost, const std::string& toHost) {
  return ::rename(fromHost.c_str(), toHost.c_str()) == 0;
}

bool syncHostFolder(const std::string& hostFolder) {
  const int fd =
      ::open(hostFolder.empty() ? "." : hostFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
  ::close(fd);
  return ok;
}

InputFile::~InputFile() { close(); }

bool InputFile::open(const std::string& path) {
  close();
  missing_ = false;
  failed_ = false;
  std::string host = hostPathForLookup(path);
  if (host.empty()) {
    missing_ = true;
    return false;
  }
  // Without O_NONBLOCK, opening a FIFO would wait for a writer for ever.
  int fd = ::open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    missing_ = errno == ENOENT;
    return false;
  }
  if (!isRegularFile(fd) || !clearNonBlocking(fd)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

size_t InputFile::read(char* buffer, size_t n) {
  if (fd_ < 0 || failed_) return 0;
  for (;;) {
    ssize_t got = ::read(fd_, buffer, n);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno == EINTR) continue;
    failed_ = true;
    return 0;
  }
}

void InputFile::rewind() {
  if (fd_ >= 0 && ::lseek(fd_, 0, SEEK_SET) != 0) failed_ = true;
}

void InputFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool readWholeFile(const std::string& path, std::string* bytes) {
  InputFile file;
  if (!file.open(path)) return false;
  char buffer[64 * 1024];
  size_t got;
  while ((got = file.read(buffer, sizeof buffer)) > 0) bytes->append(buffer, got);
  return !file.failed();
}

OutputFile::OutputFile() : buffer_(storage_) {}

OutputFile::~OutputFile() { close(); }

void OutputFile::createInMemory(std::string* bytes) {
  close();
  failed_ = false;
  used_ = 0;
  memory_ = bytes;
  fd_ = kMemoryFd;
}

void OutputFile::writeInBackground() { backgroundWanted_ = fd_ >= 0 && memory_ == nullptr; }

void OutputFile::startBackground() {
  backgroundWanted_ = false;
  if (fd_ < 0 || memory_ != nullptr || background_ != nullptr) return;
  background_ = BackgroundWriter::start(fd_);
  if (background_ == nullptr) return;
  char* first = background_->firstBuffer();
  std::memcpy(first, buffer_, used_);
  buffer_ = first;
  capacity_ = BackgroundWriter::kBufferSize;
}

void OutputFile::stopBackground() {
  if (background_ == nullptr) return;
  if (!background_->finish()) failed_ = true;
  background_.reset();
  buffer_ = storage_;
  capacity_ = kBufferSize;
}

bool OutputFile::create(const std::string& path) {
  close();
  failed_ = false;
  used_ = 0;
  std::string host = hostPathForCreate(path);
  if (host.empty()) return false;
  fd_ = openRegularForWriting(host);
  return fd_ >= 0;
}

bool OutputFile::takeOwnership(const HostFileOwnership& ownership) {
  if (fd_ < 0 || memory_ != nullptr) return false;
  // Only a privileged process may give a file away; any other may still pass it to a group it
  // belongs to. Owner and group go first, as changing them may clear set-id bits.
  if (::fchown(fd_, ownership.owner, ownership.group) != 0 &&
      ::fchown(fd_, static_cast<uid_t>(-1), ownership.group) != 0) {
    // Neither: the file stays the process's own, as a new one would be.
  }
  return ::fchmod(fd_, static_cast<mode_t>(ownership.mode)) == 0;
}

bool OutputFile::setMode(unsigned mode) {
  return fd_ >= 0 && memory_ == nullptr && ::fchmod(fd_, static_cast<mode_t>(mode)) == 0;
}

bool OutputFile::createExclusive(const std::string& hostPath, unsigned mode, bool* existed) {
  return createExclusiveAt(AT_FDCWD, hostPath, mode, existed);
}

bool OutputFile::createExclusiveAt(int folderFd, const std::string& name, unsigned mode,
                                   bool* existed) {
  close();
  failed_ = false;
  used_ = 0;
  fd_ = ::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                 static_cast<mode_t>(mode));
  if (existed != nullptr) *existed = fd_ < 0 && errno == EEXIST;
  return fd_ >= 0;
}

bool OutputFile::createUnnamedAt(int folderFd, const std::string& folder, unsigned mode) {
  close();
  failed_ = false;
  used_ = 0;
#ifdef O_TMPFILE
  fd_ = ::openat(folderFd, folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC,
                 static_cast<mode_t>(mode));
#else
  (void)folderFd, (void)folder, (void)mode;
  errno = EOPNOTSUPP;
#endif
  return fd_ >= 0;
}

bool writeAll(int fd, const char* p, size_t left) {
  while (left > 0) {
    ssize_t put = ::write(fd, p, left);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += put;
    left -= static_cast<size_t>(put);
  }
  return true;
}

void OutputFile::writeOut(const char* p, size_t n) {
  if (memory_ != nullptr) {
    memory_->append(p, n);
    return;
  }
  if (background_ != nullptr && !background_->finish()) failed_ = true;  // keeps the order
  if (!failed_ && !writeAll(fd_, p, n)) failed_ = true;
}

void OutputFile::write(std::string_view bytes) {
  if (fd_ < 0) return;
  if (used_ + bytes.size() > capacity_) {
    flush();
    if (bytes.size() >= capacity_) {
      writeOut(bytes.data(), bytes.size());  // a large piece goes out directly
      return;
    }
  }
  std::memcpy(buffer_ + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void OutputFile::flush() {
  if (fd_ < 0) return;
  // The thread starts with the first full buffer: a file that never fills one needs none.
  if (backgroundWanted_) startBackground();
  if (background_ != nullptr) {
    if (used_ > 0) buffer_ = background_->handOver(buffer_, used_);
  } else {
    writeOut(buffer_, used_);
  }
  used_ = 0;
}

bool OutputFile::sync() {
  flush();
  if (fd_ < 0) return false;
  if (memory_ != nullptr) return !failed_;
  if (background_ != nullptr && !background_->finish()) failed_ = true;
  if (::fsync(fd_) != 0) failed_ = true;
  return !failed_;
}

bool OutputFile::close() {
  backgroundWanted_ = false;
  if (fd_ < 0) return !failed_;
  flush();
  stopBackground();
  if (memory_ == nullptr && ::close(fd_) != 0) failed_ = true;
  memory_ = nullptr;
  fd_ = -1;
  return !failed_;
}

}  // namespace qor
