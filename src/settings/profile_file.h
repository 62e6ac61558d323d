#ifndef QOR_SETTINGS_PROFILE_FILE_H_
#define QOR_SETTINGS_PROFILE_FILE_H_

#include <string>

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

}  // namespace qor

#endif  // QOR_SETTINGS_PROFILE_FILE_H_
