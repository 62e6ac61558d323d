#ifndef QOR_PLATFORM_CONFINED_PATH_H_
#define QOR_PLATFORM_CONFINED_PATH_H_

#include <optional>
#include <string>

namespace qor {

// Paths that come from data (a SEND line's archive path) are used only inside the folder they
// belong to. Both are system paths ("\" or "/" between names). The result is `path` with
// repeated separators, "." and ".." resolved, in "\" form, when it names something below
// `folder` (names compared ignoring the case of A-Z, as the host layer matches them); nothing
// when it leaves the folder, names the folder itself, or is empty.
std::optional<std::string> pathInside(const std::string& folder, const std::string& path);

}  // namespace qor

#endif  // QOR_PLATFORM_CONFINED_PATH_H_
