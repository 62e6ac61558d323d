#ifndef QOR_SETTINGS_PROFILE_FILE_H_
#define QOR_SETTINGS_PROFILE_FILE_H_

#include <cstddef>
#include <string>

#include "base/line_reader.h"

namespace qor {

// The suite's profile files: sections headed by "[name]" holding key=value lines, ";" starting a
// comment. Section and key names compare without regard to the case of A-Z and without the
// blanks around them. Every call opens, scans and closes the file anew.

// The value of `key` in the first section named `section`, without enclosing double quotes;
// empty when the file, the section or the key is missing.
std::string readProfileValue(const std::string& file, const std::string& section,
                             const std::string& key);

// Sets `key` in `section` to `value`, adding the key, the section or the file when missing and
// keeping every other line. The new content is written to a fresh temporary file beside `file`
// and renamed over it in one step; on any failure the old file stays exactly as it was. A
// rewritten file keeps its permission bits and, where the process may, its owner and group; a new
// one gets 0644.
// True when the file holds the value afterwards (also when it held it already).
bool writeProfileValue(const std::string& file, const std::string& section, const std::string& key,
                       const std::string& value);

// Where readProfileValue finds a value, for tools that point at the line: 1-based lines, 0 when
// the file, the section or the key is missing.
struct ProfileValuePlace {
  bool fileRead = false;
  long sectionLine = 0;
  long keyLine = 0;
  std::string value;  // as readProfileValue returns it
};
ProfileValuePlace locateProfileValue(const std::string& file, const std::string& section,
                                     const std::string& key);

// A profile read once, for a run that takes many values from it: each lookup answers as
// readProfileValue and locateProfileValue would on the file as it was when read. A file larger
// than kMaxHeldBytes is not held in memory; each lookup then reads it anew.
class ProfileFile {
 public:
  static constexpr size_t kMaxHeldBytes = 1024 * 1024;

  ProfileFile() = default;
  explicit ProfileFile(const std::string& file) { read(file); }

  // Reads `file`; false (and every value empty) when it cannot be opened.
  bool read(const std::string& file);
  std::string value(const std::string& section, const std::string& key) const {
    return locate(section, key).value;
  }
  ProfileValuePlace locate(const std::string& section, const std::string& key) const;

 private:
  std::string path_;
  bool opened_ = false;
  bool held_ = false;
  std::string bytes_;
  LineSpans lines_;
};

}  // namespace qor

#endif  // QOR_SETTINGS_PROFILE_FILE_H_
