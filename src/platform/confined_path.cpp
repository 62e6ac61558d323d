/*
 * Turns paths taken from data into names and walks them without leaving a given folder. The two
 * free functions work on text alone: both split the path at either separator and compare its
 * leading names with the folder's, pathInside after resolving "..", plainNamesBelow refusing it.
 * ConfinedFolder works on the file system, holding one descriptor that steps from parent to child,
 * with hostPath_ kept in step for messages. A failure on the way down closes the object, so open
 * leaves either the last folder or nothing.
 */
#include "platform/confined_path.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/error_text.h"
#include "platform/host_fs.h"

namespace qor {
namespace {

// The names of `path` with "." and ".." resolved; false when ".." climbs above its start.
// `rooted` tells whether the path starts with a separator.
bool components(const std::string& path, std::vector<std::string>* out, bool* rooted) {
  out->clear();
  *rooted = !path.empty() && (path[0] == '\\' || path[0] == '/');
  std::string name;
  for (size_t i = 0; i <= path.size(); ++i) {
    // The index runs one past the end, where a separator is supplied, so the last name is handled
    // like the others.
    const char c = i < path.size() ? path[i] : '\\';
    if (c != '\\' && c != '/') {
      name += c;
      continue;
    }
    if (name == "..") {
      // A ".." with no name left to drop is a failure, not ignored: "a\..\..\b" stops at the
      // second one.
      if (out->empty()) return false;
      out->pop_back();
    } else if (!name.empty() && name != ".") {
      out->push_back(name);
    }
    name.clear();
  }
  return true;
}

// Folds only a-z by hand, so the result does not depend on the locale and bytes above 127 must
// match exactly.
bool sameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> pathInside(const std::string& folder, const std::string& path) {
  std::vector<std::string> base, full;
  bool baseRooted = false, fullRooted = false;
  if (!components(folder, &base, &baseRooted) || !components(path, &full, &fullRooted)) {
    return std::nullopt;
  }
  if (baseRooted != fullRooted || full.size() <= base.size()) return std::nullopt;
  // Comparing whole names keeps out a sibling that merely begins alike: for the folder \a\DOC, the
  // path \a\DOCS\x differs at the second name.
  for (size_t i = 0; i < base.size(); ++i) {
    if (!sameName(base[i], full[i])) return std::nullopt;
  }
  std::string out = fullRooted ? "\\" : "";
  for (size_t i = 0; i < full.size(); ++i) {
    if (i > 0) out += '\\';
    out += full[i];
  }
  return out;
}

bool plainNamesBelow(const std::string& folder, const std::string& path, size_t maxNames,
                     size_t maxBytes, std::vector<std::string>* names, std::string* problem) {
  names->clear();
  std::vector<std::string> base;
  bool baseRooted = false;
  if (!components(folder, &base, &baseRooted)) {
    *problem = "the folder \"" + folder + "\" climbs above its start";
    return false;
  }
  // Past the folder's own bytes, the path may hold no more than the bound: checked first, so that
  // a path of a million names costs no more than one of a few.
  if (path.size() > folder.size() + maxBytes) {
    *problem = "it has more than " + std::to_string(maxBytes) + " bytes below " + folder;
    return false;
  }
  const bool rooted = !path.empty() && (path[0] == '\\' || path[0] == '/');
  std::vector<std::string> all;
  std::string name;
  size_t bytesBelow = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    const char c = i < path.size() ? path[i] : '\\';
    if (c != '\\' && c != '/') {
      name += c;
      continue;
    }
    if (name == "..") {
      *problem = "it holds \"..\", which would lead to another document's file";
      return false;
    }
    if (!name.empty() && name != ".") {
      // The first names, as many as the folder has, are taken as the folder's part and compared
      // only after the loop; the bounds apply to those after them.
      if (all.size() >= base.size()) {
        // Each name counts with one separator, however many the path holds: NOM\N0001 is 4 + 6 =
        // 10 bytes.
        bytesBelow += name.size() + 1;
        if (all.size() - base.size() >= maxNames) {
          *problem = "it has more than " + std::to_string(maxNames) + " names below " + folder;
          return false;
        }
      }
      all.push_back(std::move(name));
    }
    name.clear();
  }
  bool below = rooted == baseRooted && all.size() > base.size();
  for (size_t i = 0; below && i < base.size(); ++i) below = sameName(base[i], all[i]);
  if (!below) {
    *problem = "it does not name a file below " + folder;
    return false;
  }
  if (bytesBelow > maxBytes) {
    *problem = "it has more than " + std::to_string(maxBytes) + " bytes below " + folder;
    return false;
  }
  names->assign(std::make_move_iterator(all.begin() + static_cast<long>(base.size())),
                std::make_move_iterator(all.end()));
  return true;
}

void ConfinedFolder::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  hostPath_.clear();
}

bool ConfinedFolder::open(const std::string& base, const std::string& below, bool create,
                          std::string* error) {
  std::vector<std::string> names;
  std::string name;
  for (size_t i = 0; i <= below.size(); ++i) {
    const char c = i < below.size() ? below[i] : '/';
    if (c != '\\' && c != '/') {
      name += c;
    } else if (!name.empty()) {
      names.push_back(std::move(name));
      name.clear();
    }
  }
  return open(base, names, create, error);
}

bool ConfinedFolder::open(const std::string& base, const std::vector<std::string>& names,
                          bool create, std::string* error) {
  // Dropped first, so a failed open never leaves the earlier folder in use.
  close();
  std::string host = base.empty() ? std::string(".") : hostPathForLookup(base);
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  int fd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot open the folder " + host + ": " + errorText(errno);
    return false;
  }
  fd_ = fd;
  // The slash at the end lets names be appended directly; the root already has its own.
  hostPath_ = host == "/" ? host : host + "/";
  for (const std::string& wanted : names) {
    // O_NOFOLLOW does not stop these two, since neither is a link, and ".." would leave the
    // folder.
    if (wanted == "." || wanted == "..") {
      *error = "the folder name \"" + wanted + "\" below " + hostPath_ + " is not a plain name";
      close();
      return false;
    }
    // An entry differing only in case is used as it is spelled on disk, so create does not make a
    // second folder beside it.
    std::string name = entryIgnoringCase(wanted);
    if (name.empty()) name = wanted;
    int next = ::openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && create) {
      // EEXIST means the name appeared since the failed open; the second open still has to accept
      // what stands there.
      if (::mkdirat(fd_, name.c_str(), 0777) != 0 && errno != EEXIST) {
        *error = "cannot create the folder " + hostPath_ + name + ": " + errorText(errno) +
                 "; check the permissions of " + hostPath_;
        close();
        return false;
      }
      next = ::openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (next < 0) {
      // Kept before fstatat can overwrite errno. The link test comes first because opening a link
      // with these flags may also report ENOTDIR.
      const int why = errno;
      struct stat info;
      const bool link = ::fstatat(fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                        S_ISLNK(info.st_mode);
      if (link) {
        *error = hostPath_ + name + " is a symbolic link, which is never followed: remove it (a " +
                 "folder of that name is made in its place on the next run)";
      } else if (why == ENOTDIR) {
        *error = hostPath_ + name + " is not a folder: remove or rename it";
      } else {
        *error = "cannot open the folder " + hostPath_ + name + ": " + errorText(why);
      }
      close();
      return false;
    }
    ::close(fd_);
    fd_ = next;
    hostPath_ += name + "/";
  }
  return true;
}

// Removes a link itself, not its target, and fails on a folder, since unlinkat gets no
// AT_REMOVEDIR.
bool ConfinedFolder::removeFile(const std::string& name) const {
  const std::string entry = entryIgnoringCase(name);
  return !entry.empty() && ::unlinkat(fd_, entry.c_str(), 0) == 0;
}

std::string ConfinedFolder::entryIgnoringCase(const std::string& name) const {
  if (fd_ < 0 || name.empty()) return "";
  struct stat info;
  // An exact match needs no listing, and a link counts as an entry too, even one that points
  // nowhere.
  if (::fstatat(fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return name;
  // fdopendir takes the descriptor it is given: a copy, so the folder stays open.
  const int copy = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) return "";
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) {
    ::close(copy);
    return "";
  }
  std::string found;
  // With several entries that differ only in case, the first that readdir gives is taken; the
  // order is the file system's.
  while (const dirent* entry = ::readdir(dir)) {
    if (sameName(name, entry->d_name)) {
      found = entry->d_name;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

}  // namespace qor
