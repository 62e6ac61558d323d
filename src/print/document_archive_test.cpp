#include "print/document_archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "testing/faults.h"
#include "testing/installation.h"

namespace qor {
namespace {

using testing::fileIsThere;
using testing::readFile;
using testing::writeFile;

class DocumentArchiveTest : public ::testing::Test {
 protected:
  DocumentArchiveTest() { ::mkdir(root().c_str(), 0755); }
  std::string root() const { return folder_.path() + "root/"; }
  testing::TempFolder folder_;
};

TEST_F(DocumentArchiveTest, StoresEachDocumentOnceWithItsFolders) {
  DocumentArchive archive(root());
  std::string problem;
  ASSERT_TRUE(archive.store(root() + "DOCUMENT\\HOR\\26\\0123", "%PDF-1", &problem)) << problem;
  EXPECT_EQ(readFile(root() + "DOCUMENT/HOR/26/0123.pdf"), "%PDF-1");

  // A second store keeps the first file and says so, in any letter case.
  for (const char* again : {"DOCUMENT\\HOR\\26\\0123", "document\\hor\\26\\0123"}) {
    EXPECT_FALSE(archive.store(root() + again, "%PDF-2", &problem));
    EXPECT_NE(problem.find("never replaced"), std::string::npos) << problem;
  }
  EXPECT_EQ(readFile(root() + "DOCUMENT/HOR/26/0123.pdf"), "%PDF-1");
  EXPECT_EQ(testing::folderEntries(root() + "DOCUMENT/HOR/26"),
            std::vector<std::string>{"0123.pdf"});
}

TEST_F(DocumentArchiveTest, RefusesPathsOutsideTheArchiveFolder) {
  DocumentArchive archive(root());
  for (const std::string& path :
       {root() + "DOCUMENT\\..\\Tumo", root() + "DOCUMENT\\", root(), std::string("/etc/x"),
        root() + "DOCUMENT\\NOM\\..\\..\\..\\work\\QORPRINT", std::string(),
        // ".." that stays below DOCUMENT\ still reaches another document's file.
        root() + "DOCUMENT\\NOM\\N..\\..\\HOR\\20270001", root() + "DOCUMENT\\NOM\\.\\..",
        // A file in a type folder, never the type folder or a file beside it.
        root() + "DOCUMENT\\NOM", root() + "DOCUMENT\\x"}) {
    std::string problem;
    EXPECT_EQ(archive.archivePath(path), "") << path;
    EXPECT_FALSE(archive.store(path, "%PDF", &problem)) << path;
    EXPECT_NE(problem.find("DES0"), std::string::npos) << problem;
  }
  EXPECT_FALSE(fileIsThere(root() + "Tumo.pdf"));
  EXPECT_FALSE(fileIsThere(folder_.path() + "work"));
  EXPECT_FALSE(fileIsThere(root() + "DOCUMENT/HOR/20270001.pdf"));

  // The real invoice is archived later as itself: nothing took its name.
  std::string problem;
  EXPECT_TRUE(archive.store(root() + "DOCUMENT\\HOR\\20270001", "%PDF-F", &problem)) << problem;
  EXPECT_EQ(readFile(root() + "DOCUMENT/HOR/20270001.pdf"), "%PDF-F");
}

// A reference deep or long enough to cost minutes of folder lookups is refused by its bounds
// before any folder is looked at or made.
TEST_F(DocumentArchiveTest, ReferencesAreBoundedInLengthAndDepth) {
  DocumentArchive archive(root());
  std::string deep = root() + "DOCUMENT\\NOM\\N";
  for (int level = 0; level < 1600; ++level) deep += "\\a";
  const std::string deepest = root() + "DOCUMENT\\NOM\\a\\b\\c\\d\\e\\f\\g\\h";
  const std::string longest = root() + "DOCUMENT\\NOM\\N" + std::string(300, 'x');
  for (const std::string& path : {deep, deepest, longest, deep + std::string(1 << 20, 'y')}) {
    std::string problem;
    EXPECT_EQ(archive.archivePath(path), "");
    EXPECT_FALSE(archive.store(path, "%PDF", &problem));
    EXPECT_NE(problem.find("more than"), std::string::npos) << problem;
  }
  EXPECT_FALSE(fileIsThere(root() + "DOCUMENT/NOM"));
  // Just inside the bounds is archived.
  std::string problem;
  EXPECT_TRUE(archive.store(root() + "DOCUMENT\\NOM\\a\\b\\c\\d\\e\\f\\N1", "%PDF", &problem))
      << problem;
  EXPECT_TRUE(archive.store(root() + "DOCUMENT\\NOM\\N" + std::string(230, 'x'), "%PDF", &problem))
      << problem;
}

// A link in the place of a type folder (or any folder below it) would carry the archive out of
// the installation: it is refused, named, and what it points to stays as it was.
TEST_F(DocumentArchiveTest, ALinkInThePlaceOfAFolderIsRefusedAndNamed) {
  const std::string outside = folder_.path() + "outside/";
  ::mkdir(outside.c_str(), 0755);
  writeFile(outside + "20270001.pdf", "theirs");
  ::mkdir(root().c_str(), 0755);
  ::mkdir((root() + "DOCUMENT").c_str(), 0755);
  ::mkdir((root() + "DOCUMENT/VER").c_str(), 0755);
  ASSERT_EQ(::symlink(outside.c_str(), (root() + "DOCUMENT/HOR").c_str()), 0);
  ASSERT_EQ(::symlink(outside.c_str(), (root() + "DOCUMENT/VER/26").c_str()), 0);
  DocumentArchive archive(root());
  for (const char* path : {"DOCUMENT\\HOR\\20270001", "DOCUMENT\\hor\\x", "DOCUMENT\\VER\\26\\1"}) {
    std::string problem;
    EXPECT_FALSE(archive.store(root() + path, "%PDF", &problem)) << path;
    EXPECT_NE(problem.find("is a symbolic link"), std::string::npos) << problem;
    EXPECT_NE(problem.find("not archived"), std::string::npos) << problem;
  }
  EXPECT_EQ(readFile(outside + "20270001.pdf"), "theirs");
  EXPECT_EQ(testing::folderEntries(outside), std::vector<std::string>{"20270001.pdf"});
}

// Names match without regard to case, so "Nabc" and "NABC" are one document however many
// workers store them at once: one is archived, every other is refused.
TEST_F(DocumentArchiveTest, CaseTwinsStoredAtOnceGiveOneFile) {
  for (int round = 0; round < 20; ++round) {
    const std::string base = root() + std::to_string(round) + "/";
    ::mkdir(root().c_str(), 0755);
    ::mkdir(base.c_str(), 0755);
    DocumentArchive archive(base);
    const std::vector<std::string> twins = {"Nabc", "NABC", "nAbC", "NaBc", "NABc", "nabc"};
    std::atomic<int> stored{0};
    std::vector<std::thread> workers;
    for (const std::string& twin : twins) {
      workers.emplace_back([&, twin] {
        std::string problem;
        if (archive.store(base + "DOCUMENT\\NOM\\" + twin, "%PDF-" + twin, &problem)) ++stored;
      });
    }
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(stored, 1) << "round " << round;
    EXPECT_EQ(testing::folderEntries(base + "DOCUMENT/NOM").size(), 1u) << "round " << round;
  }
}

TEST_F(DocumentArchiveTest, AnUnwritableFolderLeavesNothingBehind) {
  ::mkdir(root().c_str(), 0755);
  ::mkdir((root() + "DOCUMENT").c_str(), 0555);
  testing::openFoldersToOthers(folder_.path());
  int status = testing::runInChild([&] {
    if (!testing::dropRootInChild()) return 2;
    std::string problem;
    bool stored = DocumentArchive(root()).store(root() + "DOCUMENT\\NOM\\N000001", "%PDF", &problem);
    return !stored && problem.find("not archived") != std::string::npos ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(testing::folderEntries(root() + "DOCUMENT"), std::vector<std::string>{});
}

TEST(LastPathNameTest, IsTheNameAfterTheLastSeparator) {
  EXPECT_EQ(lastPathName("C:\\QOR\\DOCUMENT\\F26\\000123"), "000123");
  EXPECT_EQ(lastPathName("/q/DOCUMENT/7"), "7");
  EXPECT_EQ(lastPathName("C:000123"), "000123");
  EXPECT_EQ(lastPathName(""), "");
}

}  // namespace
}  // namespace qor
