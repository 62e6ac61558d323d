/*
 * Checks folder normalising and the order in which setUpSession() consults its sources. Variables
 * come from a map instead of the process, and profiles are written to temporary folders, so each
 * test controls what a lookup can find.
 */
#include "settings/session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>

#include "testing/installation.h"

namespace qor {
namespace {

using testing::TempFolder;
using testing::writeFile;

// The lambda keeps its own copy of the map, so it stays usable after this function returns.
EnvironmentLookup fakeEnvironment(std::map<std::string, std::string> vars) {
  return [vars](const std::string& name) {
    auto it = vars.find(name);
    return it == vars.end() ? std::string() : it->second;
  };
}

// Runs `body` with the current folder set to `folder`, and puts the old one back.
template <typename F>
void inFolder(const std::string& folder, F body) {
  char old[4096];
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(::chdir(folder.c_str()), 0);
  // An ASSERT failing inside `body` returns only from `body`, so the old folder is still restored
  // below.
  body();
  ASSERT_EQ(::chdir(old), 0);
}

TEST(NormaliseFolderTest, AppendsABackslashUnlessTheFolderEndsWithOne) {
  EXPECT_EQ(normaliseFolder(""), "");
  EXPECT_EQ(normaliseFolder("C:\\TMP"), "C:\\TMP\\");
  EXPECT_EQ(normaliseFolder("C:\\TMP\\"), "C:\\TMP\\");
  EXPECT_EQ(normaliseFolder("C:"), "C:");
  // Only "\" and ":" count as endings, so a host path gets a backslash after its slash.
  EXPECT_EQ(normaliseFolder("/tmp/"), "/tmp/\\");
}

TEST(SetUpSessionTest, TakesFoldersDeviceAndLanguage) {
  TempFolder root;
  TempFolder work;
  writeFile(work.path() + "TumoTerm.ini", "[Sistema]\r\nSortida=P\r\nIdioma=SPANISH\r\n");
  SessionEnvironment s = setUpSession(fakeEnvironment(
      {{"QORTMP", work.path()}, {"QORROOT", root.systemPath()}, {"QOREXE", "/opt/qor"}}));
  EXPECT_EQ(s.workFolder, work.path() + "\\");
  EXPECT_EQ(s.rootFolder, root.systemPath());
  EXPECT_EQ(s.programsFolder, "/opt/qor");
  // Finding this value also shows that the profile is reached through a work folder ending in
  // "/\".
  EXPECT_EQ(s.Sortida, "P");
  EXPECT_EQ(s.Idioma, "SPA");
}

TEST(SetUpSessionTest, LanguageFallsBackToTheUserProfileOnlyWhenBlank) {
  TempFolder root;
  TempFolder work;
  writeFile(root.path() + "Tumo.ini", "[Usuari]\r\nIdioma=GLG\r\n");
  auto env = fakeEnvironment({{"QORTMP", work.systemPath()}, {"QORROOT", root.systemPath()}});
  struct Case {
    const char* terminal;
    const char* idioma;
  } cases[] = {
      {"[Sistema]\r\nIdioma=ca\r\n", "ca "},  // not blank: kept as written
      {"[Sistema]\r\nIdioma=   \r\n", "GLG"},
      {"[Sistema]\r\nSortida=X\r\n", "GLG"},
      {"", "GLG"},
  };
  // Each setUpSession() call reads the profiles anew, so rewriting the file between rounds is
  // enough.
  for (const Case& c : cases) {
    writeFile(work.path() + "TumoTerm.ini", c.terminal);
    EXPECT_EQ(setUpSession(env).Idioma, c.idioma) << c.terminal;
  }
  // The last round left the terminal profile empty; with this one emptied too, the language is
  // three blanks, not an empty string.
  writeFile(root.path() + "Tumo.ini", "");
  EXPECT_EQ(setUpSession(env).Idioma, "   ");
}

TEST(SetUpSessionTest, WithoutQortmpTheWorkFolderComesFromSessioIniOrTerm) {
  TempFolder cwd;
  inFolder(cwd.path(), [&] {
    EXPECT_EQ(setUpSession(fakeEnvironment({})).workFolder, "");
    // Must run before Sessio.ini is written below, since its Dir wins over TERM.
    EXPECT_EQ(setUpSession(fakeEnvironment({{"TERM", "xterm"}})).workFolder, "xterm\\");
    writeFile(cwd.path() + "Sessio.ini", "[Terminal]\r\nDir=C:\\T01\r\n");
    EXPECT_EQ(setUpSession(fakeEnvironment({{"TERM", "xterm"}})).workFolder, "C:\\T01\\");
  });
}

}  // namespace
}  // namespace qor
