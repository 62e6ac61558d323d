#ifndef QOR_PLATFORM_BOOT_IDENTITY_H_
#define QOR_PLATFORM_BOOT_IDENTITY_H_

#include <string>

namespace qor {

// What names this start of the machine: the same from boot to shutdown, another after any
// restart, a power cut's too. Within one start the file system shows every change made, forced
// to the disk or not; only across a restart can a change that was not forced be gone. Empty
// when the system does not say.
std::string bootIdentity();

}  // namespace qor

#endif  // QOR_PLATFORM_BOOT_IDENTITY_H_
