/*
 * Loads the mail user and password from a two-line file into the object's strings. read() opens
 * the file once and does its checks and its reading on that same descriptor. The old values are
 * wiped before anything else, so a failed read leaves both strings empty.
 */
#include "mail/mail_credentials.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/error_text.h"
#include "platform/host_fs.h"

namespace qor {

MailCredentials::~MailCredentials() { wipe(); }

// The bytes are zeroed before clear(), which only resets the length, and with explicit_bzero,
// which the compiler may not drop as a dead store.
void MailCredentials::wipe() {
  if (!user_.empty()) ::explicit_bzero(user_.data(), user_.size());
  if (!password_.empty()) ::explicit_bzero(password_.data(), password_.size());
  user_.clear();
  password_.clear();
}

bool MailCredentials::read(const std::string& path, std::string* error) {
  wipe();
  const std::string host = hostPathForLookup(path);
  // Without O_NONBLOCK, a FIFO in the file's place would hold the run until someone writes it.
  const int fd = ::open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *error = "cannot read the credentials file " + host + ": " + errorText(errno) +
             "; correct [Correu] Credencials";
    return false;
  }
  struct stat info;
  // The checks are made on the file opened, so a file swapped in meanwhile is not read.
  const int flags = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? ::fcntl(fd, F_GETFL) : -1;
  // Past the type check the descriptor goes back to blocking mode; O_NONBLOCK was only needed for
  // opening.
  if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    *error =
        "the credentials file " + host + " is not a regular file; correct [Correu] Credencials";
    return false;
  }
  // Any permission bit for group or others refuses the file: 0600 passes, 0640 does not.
  if ((info.st_mode & 077) != 0) {
    ::close(fd);
    *error = "the credentials file " + host +
             " may be read or changed by other users; make it private (chmod 600 " + host + ")";
    return false;
  }
  std::string bytes;
  char buffer[4096];
  ssize_t n;
  // The limit keeps an oversized file from filling memory.
  while (bytes.size() < 65536) {
    n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::explicit_bzero(buffer, sizeof buffer);
  ::close(fd);
  const size_t userEnd = bytes.find('\n');
  user_ = bytes.substr(0, userEnd);
  if (userEnd != std::string::npos) {
    // For "u\r\npw\r\n" the line ends are at 2 and 6, so 6 - 2 - 1 = 3 bytes, "pw\r", are taken
    // and the CR is dropped below.
    const size_t passwordEnd = bytes.find('\n', userEnd + 1);
    password_ =
        bytes.substr(userEnd + 1, passwordEnd == std::string::npos ? std::string::npos
                                                                   : passwordEnd - userEnd - 1);
  }
  if (!bytes.empty()) ::explicit_bzero(bytes.data(), bytes.size());
  if (!user_.empty() && user_.back() == '\r') user_.pop_back();
  if (!password_.empty() && password_.back() == '\r') password_.pop_back();
  // Only the user is required; an empty password is accepted.
  if (user_.empty()) {
    wipe();
    *error = "the credentials file " + host +
             " has no user on its first line; write the user there and the password on the "
             "second";
    return false;
  }
  return true;
}

}  // namespace qor
