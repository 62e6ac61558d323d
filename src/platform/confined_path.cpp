#include "platform/confined_path.h"

#include <vector>

namespace qor {
namespace {

// The names of `path` with "." and ".." resolved; false when ".." climbs above its start.
// `rooted` tells whether the path starts with a separator.
bool components(const std::string& path, std::vector<std::string>* out, bool* rooted) {
  out->clear();
  *rooted = !path.empty() && (path[0] == '\\' || path[0] == '/');
  std::string name;
  for (size_t i = 0; i <= path.size(); ++i) {
    const char c = i < path.size() ? path[i] : '\\';
    if (c != '\\' && c != '/') {
      name += c;
      continue;
    }
    if (name == "..") {
      if (out->empty()) return false;
      out->pop_back();
    } else if (!name.empty() && name != ".") {
      out->push_back(name);
    }
    name.clear();
  }
  return true;
}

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

}  // namespace qor
