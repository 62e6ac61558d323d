#ifndef QOR_SETTINGS_SESSION_H_
#define QOR_SETTINGS_SESSION_H_

#include <functional>
#include <string>

#include "settings/profile_file.h"

namespace qor {

// Looks up an environment variable by name; an unset variable gives the empty string.
using EnvironmentLookup = std::function<std::string(const std::string&)>;

// The process environment, through getenv.
EnvironmentLookup processEnvironment();

// The session's folders, output device and current language, filled once at start-up.
struct SessionEnvironment {
  std::string workFolder;      // empty or ending with ":" or "\"
  std::string rootFolder;      // QORROOT as given, its trailing separator included
  std::string programsFolder;  // QOREXE as given
  std::string Sortida;         // output device of the terminal
  std::string Idioma;          // current language: exactly three bytes
};

// A value that is not empty and does not end with ":" or "\" gets "\" appended.
std::string normaliseFolder(const std::string& folder);

// Makes a language code exactly three bytes: its first three, or blanks added at its end.
std::string makeLanguageCode(const std::string& value);

SessionEnvironment setUpSession(const EnvironmentLookup& env);
// The same with the root folder's "Tumo.ini" read beforehand (as QORROOT names it), for a run
// that reads it once for everything it takes from it.
SessionEnvironment setUpSession(const EnvironmentLookup& env, const ProfileFile* userProfile);

}  // namespace qor

#endif  // QOR_SETTINGS_SESSION_H_
