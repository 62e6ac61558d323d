#ifndef QOR_PLATFORM_ERROR_TEXT_H_
#define QOR_PLATFORM_ERROR_TEXT_H_

#include <string>

namespace qor {

// The system's text for the error number `error` (an errno value), as strerror gives it, but
// safe on any thread: strerror may keep its text in one buffer for the whole process, and the
// print program's workers and mail connections report failures at once.
std::string errorText(int error);

}  // namespace qor

#endif  // QOR_PLATFORM_ERROR_TEXT_H_
