#ifndef QOR_PLATFORM_HOST_FS_H_
#define QOR_PLATFORM_HOST_FS_H_

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace qor {

class BackgroundWriter;

// The system names files the way the suite's original platform did: "\" separates folders and
// names match without regard to the case of A-Z. Every file operation goes through this layer,
// which turns such a path into a host path; nothing else in the system knows the host's form.

// The host form of `path` for a file that is read or looked up: every "\" becomes "/", and when
// the exact path does not exist, each component is matched ignoring the case of A-Z.
std::string hostPathForLookup(const std::string& path);

// The host form of `path` for a file that is about to be created: the folders are resolved as for
// a lookup, and the last component takes the name of an existing entry that differs only in case,
// else the name as `path` spells it.
std::string hostPathForCreate(const std::string& path);

// A regular file whose owner may write it. Folders, missing files and read-only files are false.
bool isWritableRegularFile(const std::string& path);

bool removeFile(const std::string& path);

// Creates the folder `path` (its parent must exist); true when it exists as a folder afterwards.
bool createFolder(const std::string& path);

// The same operations on paths already in host form.
bool hostFileMode(const std::string& hostPath, unsigned* mode);
// The permission bits, owner and group of a file, as a rewritten file takes them over.
struct HostFileOwnership {
  unsigned mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
};
// Follows a link, as a reader of the file does.
bool hostFileOwnership(const std::string& hostPath, HostFileOwnership* ownership);
bool setHostFileMode(const std::string& hostPath, unsigned mode);
bool removeHostFile(const std::string& hostPath);

// A new file in the host folder `hostFolder` that has no name, open for reading and writing
// (mode 0600): no other process can open, replace or swap it, and it goes when its descriptor
// is closed, also when the process is killed. Made with O_TMPFILE where the file system has it,
// else under a fresh name (O_EXCL, O_NOFOLLOW) removed at once. -1, with errno, when none can
// be made.
int openUnnamedFile(const std::string& hostFolder);
bool renameHostFile(const std::string& fromHost, const std::string& toHost);
// Forces the entries of the host folder `hostFolder` ("" for the current one) to the disk, so
// that a file just created, renamed or removed there stays so after a power cut. True also on a
// file system that keeps no such order (it cannot be forced there).
bool syncHostFolder(const std::string& hostFolder);

// Writes the `n` bytes at `p` to the open file `fd`, going on after an interrupted or partial
// write; false when a write fails.
bool writeAll(int fd, const char* p, size_t n);

// A file opened for reading through a buffer. A file that cannot be opened reads as empty. Only a
// regular file (or a link to one) opens: a FIFO, a device or a folder cannot be opened, and
// saying so takes no time, as opening never waits for a writer at the other end.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens `path` (a system path). False when it cannot be opened; a folder cannot.
  bool open(const std::string& path);
  bool isOpen() const { return fd_ >= 0; }
  // True when open() failed because the file does not exist (as opposed to any other reason).
  bool missing() const { return missing_; }
  // Reads up to `n` bytes; 0 at end of file or on a read error (see failed()).
  size_t read(char* buffer, size_t n);
  bool failed() const { return failed_; }
  // Goes back to the first byte.
  void rewind();
  void close();

 private:
  int fd_ = -1;
  bool missing_ = false;
  bool failed_ = false;
};

// Appends the whole of the file `path` (a system path) to `bytes`. False when it cannot be opened
// or a read fails.
bool readWholeFile(const std::string& path, std::string* bytes);

// A file created (or emptied) for writing through a buffer: one write per buffer, not per line.
// Writes to a file that could not be created are lost, as the system's contract says. Bytes only
// ever reach a regular file of that name: a symbolic link standing in its place is replaced by a
// new file (what the link points to is left alone), and a FIFO, a device or a folder there
// cannot be created, at once.
class OutputFile {
 public:
  // The least room a buffer has.
  static constexpr size_t kBufferSize = 64 * 1024;

  OutputFile();
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates or empties `path`. False when it cannot be created.
  bool create(const std::string& path);
  // Creates `path` only when no entry of that exact host name exists; `existed` tells why it
  // failed. `mode` gives the permission bits.
  bool createExclusive(const std::string& hostPath, unsigned mode, bool* existed);
  // The same for the entry `name` of the open folder `folderFd`.
  bool createExclusiveAt(int folderFd, const std::string& name, unsigned mode, bool* existed);
  // Creates a file without a name in the folder `folder` of `folderFd` (O_TMPFILE), which a
  // link may give one later. False, with errno, where the file system or the kernel has none.
  bool createUnnamedAt(int folderFd, const std::string& folder, unsigned mode);
  // The open file's descriptor, -1 when none is open: for a caller that links it into a folder.
  int descriptor() const { return memory_ == nullptr ? fd_ : -1; }
  // Writes into `bytes` in place of a file, for a writer whose output is put together first
  // and written out later: each flush appends the buffer to it. `bytes` must outlive the writing.
  void createInMemory(std::string* bytes);
  // Where an in-memory file's flushes go from here on.
  void setMemory(std::string* bytes) { memory_ = bytes; }
  bool isOpen() const { return fd_ >= 0; }
  // Gives the open file the owner and group of `ownership` where the process may (each is kept
  // as it is where it may not), then its permission bits. Done on the open file, never by name,
  // so that a name swapped for a link meanwhile changes nothing else. False when the bits could
  // not be set.
  bool takeOwnership(const HostFileOwnership& ownership);
  // Gives the open file exactly the permission bits `mode`, whatever the umask left of them.
  bool setMode(unsigned mode);
  // From here until close(), full buffers are written by a thread of their own while the caller
  // fills the next one: for a large file, the kernel's copying overlaps the work that makes the
  // bytes. The thread starts once the first buffer is full, so a small file is written in place,
  // as are all writes when no thread can be started.
  void writeInBackground();

  void write(std::string_view bytes);
  void write(char byte) {
    if (fd_ < 0) return;
    if (used_ == capacity_) flush();
    buffer_[used_++] = byte;
  }
  // Room for `n` bytes (at most kBufferSize) at the end of the buffer, flushing it first when
  // they do not fit, so that a caller puts a short line together in place; commit(k) then adds
  // the first k of them to the file.
  char* reserve(size_t n) {
    if (used_ + n > capacity_) flush();
    return buffer_ + used_;
  }
  void commit(size_t n) {
    if (fd_ >= 0) used_ += n;
  }
  void flush();
  // While a thread writes the buffers, hands it the bytes so far, so that they are written while
  // the caller does other work before close(); otherwise nothing, close() writing them in place.
  void flushInBackground() {
    if (background_ != nullptr) flush();
  }
  // Flushes the buffer and forces the bytes to the disk.
  bool sync();
  // Flushes and closes; false when any write since create() failed.
  bool close();
  // A failed write so far; while buffers are written in the background, one known by the
  // last sync() or write of a large piece.
  bool failed() const { return failed_; }

 private:
  void writeOut(const char* p, size_t n);
  void startBackground();
  void stopBackground();

  // The descriptor of an in-memory file, never a real one.
  static constexpr int kMemoryFd = 1 << 30;

  int fd_ = -1;
  bool failed_ = false;
  std::string* memory_ = nullptr;  // in-memory: where the flushes go
  char* buffer_;  // storage_, or a buffer of background_ while it runs
  size_t capacity_ = kBufferSize;
  size_t used_ = 0;
  std::unique_ptr<BackgroundWriter> background_;
  bool backgroundWanted_ = false;  // writeInBackground() was called and no thread runs yet
  char storage_[kBufferSize];
};

}  // namespace qor

#endif  // QOR_PLATFORM_HOST_FS_H_
