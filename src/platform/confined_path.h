#ifndef QOR_PLATFORM_CONFINED_PATH_H_
#define QOR_PLATFORM_CONFINED_PATH_H_

#include <optional>
#include <string>
#include <vector>

namespace qor {

// Paths that come from data (a SEND line's archive path) are used only inside the folder they
// belong to. Both are system paths ("\" or "/" between names). The result is `path` with
// repeated separators, "." and ".." resolved, in "\" form, when it names something below
// `folder` (names compared ignoring the case of A-Z, as the host layer matches them); nothing
// when it leaves the folder, names the folder itself, or is empty.
std::optional<std::string> pathInside(const std::string& folder, const std::string& path);

// The names of `path` below `folder`, for a path that must name a file there plainly, as an
// archive reference must: false, with `problem` saying why, when it does not lie below `folder`,
// holds "." or ".." as a name (a plain name never climbs, so it can reach no other document's
// file), or has more than `maxNames` names or `maxBytes` bytes below the folder. Linear in the
// length of `path`, and the bounds are checked before anything else.
bool plainNamesBelow(const std::string& folder, const std::string& path, size_t maxNames,
                     size_t maxBytes, std::vector<std::string>* names, std::string* problem);

// A folder reached from a base folder one name at a time, each opened with O_DIRECTORY and
// O_NOFOLLOW, so that a symbolic link standing in the place of a folder the programs write into
// (preview/, correu/, a DOCUMENT\ type folder) is refused rather than followed out of the
// installation. The base itself is the installation's own (the work or root folder, as its
// settings give it) and is followed as given. Names are matched ignoring the case of A-Z, as
// the host layer matches them. The folder stays open: files made through it (openat, renameat)
// land in the folder that was checked, whatever is renamed meanwhile.
class ConfinedFolder {
 public:
  ConfinedFolder() = default;
  ~ConfinedFolder() { close(); }
  ConfinedFolder(const ConfinedFolder&) = delete;
  ConfinedFolder& operator=(const ConfinedFolder&) = delete;

  // Opens `base` (a system path) and then each of `names` below it; with `create`, a missing
  // folder is made. False, with `error` naming the link or the folder that failed and what to do.
  bool open(const std::string& base, const std::vector<std::string>& names, bool create,
            std::string* error);
  // The same with the names of `below` ("\" or "/" between them; empty names are skipped).
  bool open(const std::string& base, const std::string& below, bool create, std::string* error);
  void close();

  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // The folder's host path, ending with "/", for messages and for reading by name.
  const std::string& hostPath() const { return hostPath_; }
  // The name of the entry that equals `name` ignoring the case of A-Z (an exact match first);
  // empty when there is none.
  std::string entryIgnoringCase(const std::string& name) const;
  // Removes the file `name` (matched ignoring case); false when there is none or it cannot be.
  bool removeFile(const std::string& name) const;

 private:
  int fd_ = -1;
  std::string hostPath_;
};

}  // namespace qor

#endif  // QOR_PLATFORM_CONFINED_PATH_H_
