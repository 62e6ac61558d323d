/*
 * Gathers a session's folders, output device and language from environment variables and profiles.
 * The work folder has to be settled first, because the terminal profile is opened inside it; the
 * language of that profile then decides whether the user profile is asked at all.
 */
#include "settings/session.h"

#include <cstdlib>

#include "settings/profile_file.h"

namespace qor {

EnvironmentLookup processEnvironment() {
  return [](const std::string& name) {
    const char* v = std::getenv(name.c_str());
    return v == nullptr ? std::string() : std::string(v);
  };
}

// Empty stays empty, which lets setUpSession() notice a missing folder. A final "/" does not count
// as an ending: "/tmp/" becomes "/tmp/\".
std::string normaliseFolder(const std::string& folder) {
  if (folder.empty() || folder.back() == ':' || folder.back() == '\\') return folder;
  return folder + "\\";
}

std::string makeLanguageCode(const std::string& value) {
  std::string code = value.substr(0, 3);
  code.resize(3, ' ');
  return code;
}

SessionEnvironment setUpSession(const EnvironmentLookup& env) {
  return setUpSession(env, nullptr);
}

SessionEnvironment setUpSession(const EnvironmentLookup& env, const ProfileFile* userProfile) {
  SessionEnvironment s;
  s.rootFolder = env("QORROOT");
  s.programsFolder = env("QOREXE");
  s.workFolder = normaliseFolder(env("QORTMP"));
  if (s.workFolder.empty()) {
    std::string dir = readProfileValue("Sessio.ini", "Terminal", "Dir");
    if (dir.empty()) dir = env("TERM");
    s.workFolder = normaliseFolder(dir);
  }
  // Joined without a separator, relying on normaliseFolder(); an empty work folder leaves the bare
  // file name.
  const ProfileFile terminalProfile(s.workFolder + "TumoTerm.ini");
  s.Sortida = terminalProfile.value("Sistema", "Sortida");
  s.Idioma = makeLanguageCode(terminalProfile.value("Sistema", "Idioma"));
  // Padding has made missing, empty and blank values alike, so one comparison covers them.
  if (s.Idioma == "   ") {
    const std::string language =
        userProfile != nullptr ? userProfile->value("Usuari", "Idioma")
                               : readProfileValue(s.rootFolder + "Tumo.ini", "Usuari", "Idioma");
    s.Idioma = makeLanguageCode(language);
  }
  return s;
}

}  // namespace qor
