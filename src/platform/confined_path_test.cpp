/*
 * Checks the path functions on tables of text and ConfinedFolder on real folders. The two table
 * tests share one archive folder, whose three names every accepted path must begin with, and
 * compare the answer with a string, where nullptr or "-" stands for refusal. The folder tests
 * build links and files in a temporary folder, then look both at the result and at the folder the
 * links point to, which must stay empty.
 */
#include "platform/confined_path.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/replacing_file.h"
#include "testing/faults.h"
#include "testing/installation.h"

namespace qor {
namespace {

// Accepted paths come back with backslashes but keep their own letter case. The refusals fail at
// different steps: DOCUMENTS differs at the third name, the path without a leading separator
// differs in being unrooted, and the last row has five ".." for the four names before it, so
// resolving it fails before any comparison.
TEST(PathInsideTest, KeepsPathsBelowTheFolderAndRefusesTheRest) {
  const std::string archive = "/srv/qor/DOCUMENT\\";
  struct Case {
    const char* path;
    const char* inside;  // nullptr: refused
  } cases[] = {
      {"/srv/qor/DOCUMENT\\NOM\\N0001", "\\srv\\qor\\DOCUMENT\\NOM\\N0001"},
      {"/srv/qor/document\\nom\\.\\N0001", "\\srv\\qor\\document\\nom\\N0001"},
      {"/srv/qor/DOCUMENT\\\\NOM//N0001", "\\srv\\qor\\DOCUMENT\\NOM\\N0001"},
      {"/srv/qor/DOCUMENT\\NOM\\X\\..\\N0001", "\\srv\\qor\\DOCUMENT\\NOM\\N0001"},
      // "N.." is a name like any other: two ".." then climb back to the folder, no further.
      {"/srv/qor/DOCUMENT\\NOM\\N..\\..\\..\\PRIVAT\\claus", "\\srv\\qor\\DOCUMENT\\PRIVAT\\claus"},
      {"/srv/qor/DOCUMENT\\NOM\\N..\\..\\..\\..\\PRIVAT\\claus", nullptr},
      {"/srv/qor/DOCUMENT\\..\\PRIVAT\\claus", nullptr},
      {"/srv/qor/DOCUMENT\\", nullptr},
      {"/srv/qor/DOCUMENTS\\x", nullptr},
      {"PRIVAT\\NOMINES.PDF", nullptr},
      {"", nullptr},
      {"/srv/qor/DOCUMENT\\NOM\\..\\..\\..\\..\\..\\etc", nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> got = pathInside(archive, c.path);
    if (c.inside == nullptr) {
      EXPECT_FALSE(got.has_value()) << c.path << " gave " << got.value_or("");
    } else {
      // The substitute text equals no expected path, so a wrong refusal shows as a mismatch.
      EXPECT_EQ(got.value_or("<refused>"), c.inside) << c.path;
    }
  }
}

// With limits of 4 names and 20 bytes, both sides of each bound are tried. Nineteen letters count
// 19 + 1 = 20 and pass; twenty count 21 and fail, though the early length check lets them by,
// since the folder's text already includes its separator.
TEST(PlainNamesBelowTest, TakesPlainNamesWithinTheBoundsOnly) {
  const std::string archive = "/srv/qor/DOCUMENT\\";
  struct Case {
    std::string path;
    std::string names;  // joined by "|"; "-": refused
  } cases[] = {
      {"/srv/qor/DOCUMENT\\NOM\\N0001", "NOM|N0001"},
      {"/srv/qor/document\\\\nom//.\\N0001", "nom|N0001"},
      {"/srv/qor/DOCUMENT\\NOM\\X\\..\\N0001", "-"},
      {"/srv/qor/DOCUMENT\\NOM\\N..\\..\\HOR\\1", "-"},
      {"/srv/qor/DOCUMENT\\..\\x", "-"},
      {"/srv/qor/DOCUMENT\\", "-"},
      {"/srv/qor/DOCUMENTS\\x", "-"},
      {"srv/qor/DOCUMENT\\x", "-"},
      {"/srv/qor/DOCUMENT\\a\\b\\c\\d", "a|b|c|d"},
      {"/srv/qor/DOCUMENT\\a\\b\\c\\d\\e", "-"},  // five names
      {"/srv/qor/DOCUMENT\\" + std::string(19, 'x'), std::string(19, 'x')},
      {"/srv/qor/DOCUMENT\\" + std::string(20, 'x'), "-"},  // 21 bytes with its separator
  };
  for (const Case& c : cases) {
    std::vector<std::string> names;
    std::string problem;
    const bool plain = plainNamesBelow(archive, c.path, 4, 20, &names, &problem);
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : "|") + name;
    if (c.names == "-") {
      EXPECT_FALSE(plain) << c.path << " gave " << joined;
      EXPECT_FALSE(problem.empty());
    } else {
      EXPECT_TRUE(plain) << c.path << ": " << problem;
      EXPECT_EQ(joined, c.names);
    }
  }
}

class ConfinedFolderTest : public ::testing::Test {
 protected:
  std::string base() const { return folder_.path(); }
  testing::TempFolder folder_;
};

TEST_F(ConfinedFolderTest, OpensAndMakesFoldersMatchingCaseAndRefusesLinks) {
  ::mkdir((base() + "Correu").c_str(), 0755);
  ConfinedFolder folder;
  std::string error;
  // Correu exists with a capital and is reused; pendents is missing and is made.
  ASSERT_TRUE(folder.open(base(), "correu\\pendents", /*create=*/true, &error)) << error;
  EXPECT_EQ(folder.hostPath(), base() + "Correu/pendents/");
  EXPECT_EQ(testing::folderEntries(base() + "Correu"), std::vector<std::string>{"pendents"});
  testing::writeFile(base() + "Correu/pendents/A.eml", "x");
  EXPECT_EQ(folder.entryIgnoringCase("a.EML"), "A.eml");
  EXPECT_EQ(folder.entryIgnoringCase("b.eml"), "");

  // A link in the place of any folder on the way is named and not followed, not even to make a
  // folder where it points.
  const std::string elsewhere = base() + "elsewhere/";
  ::mkdir(elsewhere.c_str(), 0755);
  ASSERT_EQ(::symlink(elsewhere.c_str(), (base() + "preview").c_str()), 0);
  ASSERT_EQ(::symlink(elsewhere.c_str(), (base() + "Correu/enviats").c_str()), 0);
  // With create true, following the link for PREVIEW\x would make x in elsewhere. The other case
  // also shows that a link is found by the same matching as a folder.
  for (const char* below : {"preview", "PREVIEW\\x", "correu/enviats"}) {
    EXPECT_FALSE(folder.open(base(), below, true, &error)) << below;
    EXPECT_NE(error.find("is a symbolic link"), std::string::npos) << error;
    // The message must use the spelling on disk, Correu/enviats, not the one asked for.
    EXPECT_NE(error.find(below[0] == 'c' ? "Correu/enviats" : "preview"), std::string::npos)
        << error;
  }
  EXPECT_EQ(testing::folderEntries(elsewhere), std::vector<std::string>{});

  // Opening stops at the plain file, before x is looked up.
  testing::writeFile(base() + "file", "");
  EXPECT_FALSE(folder.open(base(), "file\\x", true, &error));
  EXPECT_NE(error.find("not a folder"), std::string::npos) << error;
  EXPECT_FALSE(folder.open(base(), "missing", /*create=*/false, &error));
}

// Files made in an open folder land in that folder even when its name is renamed meanwhile
// and a link put in its place.
TEST_F(ConfinedFolderTest, AReplacingFileInAnOpenFolderStaysInIt) {
  ConfinedFolder folder;
  std::string error;
  ASSERT_TRUE(folder.open(base(), "preview", true, &error)) << error;
  ReplacingFile file;
  ASSERT_TRUE(file.openIn(folder, "qorprint.txt")) << file.error();
  file.write("pages");
  const std::string elsewhere = base() + "elsewhere/";
  ::mkdir(elsewhere.c_str(), 0755);
  // The rename comes between writing and commit, when the name preview leads elsewhere but the
  // open descriptor still refers to the moved folder.
  ASSERT_EQ(::rename((base() + "preview").c_str(), (base() + "moved").c_str()), 0);
  ASSERT_EQ(::symlink(elsewhere.c_str(), (base() + "preview").c_str()), 0);
  ASSERT_TRUE(file.commit()) << file.error();
  EXPECT_EQ(testing::readFile(base() + "moved/qorprint.txt"), "pages");
  EXPECT_EQ(testing::folderEntries(elsewhere), std::vector<std::string>{});

  // Without commit, nothing is left in the folder.
  ASSERT_TRUE(file.openIn(folder, "other.txt")) << file.error();
  file.write("x");
  file.discard();
  // The one entry is the earlier commit's; other.txt and any temporary name must be gone.
  EXPECT_EQ(testing::folderEntries(base() + "moved"), std::vector<std::string>{"qorprint.txt"});
}

}  // namespace
}  // namespace qor
