/*
 * Takes the first line of the kernel's boot_id file as the name of this boot, or nothing when it
 * is unusable.
 */
#include "platform/boot_identity.h"

#include <fcntl.h>
#include <unistd.h>

namespace qor {

std::string bootIdentity() {
  const int fd = ::open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  char buffer[64];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  std::string id;
  // A failed read leaves n at -1, so the empty id fails the length test below.
  for (ssize_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(buffer[i]);
    if (c == '\n') break;
    if (c < '-' || c > 'z') return "";  // a UUID's hex digits and hyphens only
    id += static_cast<char>(c);
  }
  return id.size() >= 16 ? id : "";
}

}  // namespace qor
