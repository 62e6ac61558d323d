#include "print/document_archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "testing/faults.h"
#include "testing/installation.h"

namespace qor {
namespace {

using testing::fileIsThere;
using testing::readFile;
using testing::writeFile;

class DocumentArchiveTest : public ::testing::Test {
 protected:
  std::string root() const { return folder_.path() + "root/"; }
  testing::TempFolder folder_;
};

TEST_F(DocumentArchiveTest, StoresEachDocumentOnceWithItsFolders) {
  DocumentArchive archive(root());
  std::string problem;
  ASSERT_TRUE(archive.store(root() + "DOCUMENT\\F26\\000123", "%PDF-1", &problem)) << problem;
  EXPECT_EQ(readFile(root() + "DOCUMENT/F26/000123.pdf"), "%PDF-1");

  // A second store keeps the first file and says so.
  EXPECT_FALSE(archive.store(root() + "DOCUMENT\\F26\\000123", "%PDF-2", &problem));
  EXPECT_NE(problem.find("never replaced"), std::string::npos) << problem;
  EXPECT_EQ(readFile(root() + "DOCUMENT/F26/000123.pdf"), "%PDF-1");
}

TEST_F(DocumentArchiveTest, RefusesPathsOutsideTheArchiveFolder) {
  DocumentArchive archive(root());
  for (const std::string& path :
       {root() + "DOCUMENT\\..\\Tumo", root() + "DOCUMENT\\", root(), std::string("/etc/x"),
        root() + "DOCUMENT\\A\\..\\..\\..\\work\\QORPRINT", std::string()}) {
    std::string problem;
    EXPECT_EQ(archive.archivePath(path), "") << path;
    EXPECT_FALSE(archive.store(path, "%PDF", &problem)) << path;
    EXPECT_NE(problem.find("DES0"), std::string::npos) << problem;
  }
  EXPECT_FALSE(fileIsThere(root() + "Tumo.pdf"));
  EXPECT_FALSE(fileIsThere(folder_.path() + "work"));
}

TEST_F(DocumentArchiveTest, AnUnwritableFolderLeavesNothingBehind) {
  ::mkdir(root().c_str(), 0755);
  ::mkdir((root() + "DOCUMENT").c_str(), 0555);
  testing::openFoldersToOthers(folder_.path());
  int status = testing::runInChild([&] {
    if (!testing::dropRootInChild()) return 2;
    std::string problem;
    bool stored = DocumentArchive(root()).store(root() + "DOCUMENT\\A\\000001", "%PDF", &problem);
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
