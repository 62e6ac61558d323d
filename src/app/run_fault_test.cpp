#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/merge_program.h"
#include "testing/faults.h"
#include "testing/installation.h"

namespace qor {
namespace {

using testing::fileIsThere;
using testing::readFile;
using testing::writeFile;

constexpr int64_t kHugeLine = 300 * 1000 * 1000;

// A whole installation in a temporary folder: work/ with the profiles, data/ with the data
// source, TEXTOS/ with the template, bin/ with a QORPRINT that leaves a mark when it is started.
// Every fault below must let the program go to its end: exit status 0, nothing printed, Correu
// written and the print program started.
class RunFaultTest : public ::testing::Test {
 protected:
  RunFaultTest() {
    writeFile(root.path() + "bin/QORPRINT", "#!/bin/sh\n: > '" + root.path() + "started'\n");
    ::chmod((root.path() + "bin/QORPRINT").c_str(), 0755);
    writeFile(work() + "TumoTerm.ini", "[Sistema]\r\nSortida=L\r\nIdioma=CAT\r\n");
  }

  std::string work() const { return root.path() + "work/"; }
  std::string data() const { return root.path() + "data/Dades.dat"; }
  std::string templateFile() const { return root.path() + "TEXTOS/CARTA.txt"; }
  std::string spool() const { return readFile(work() + "qorprint.tmp"); }

  void labelOptions() {
    writeFile(work() + "QorMerge.ini",
              "[MailMerge]\r\nOpcio=E\r\nMaxCop=1\r\nPriEti=1\r\nPagFil=1\r\nPagCol=1\r\n"
              "EtiLin=2\r\nEtiCar=12\r\nMerge=" +
                  data() + "\r\n");
  }
  void letterOptions() {
    writeFile(work() + "QorMerge.ini",
              "[MailMerge]\r\nOpcio=C\r\nCircular=CARTA\r\nMaxCop=1\r\nMerge=" + data() + "\r\n");
  }
  void letterData() { writeFile(data(), "+NOM\r\n*DESMAIL\r\n+Marta\r\n*m@x.cat\r\n"); }

  std::map<std::string, std::string> environment() const {
    return {{"QORTMP", root.systemPath() + "work\\"},
            {"QORROOT", root.systemPath()},
            {"QOREXE", root.systemPath() + "bin\\"}};
  }

  // Runs the program and checks that it went to its end; returns Correu.
  std::string run() {
    ::unlink((root.path() + "started").c_str());
    testing::ProgramRun r = testing::runQorMergeProgram(root.path(), environment());
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.standardOutput + r.standardError, "");
    EXPECT_TRUE(fileIsThere(root.path() + "started"));
    return readProfileCorreu();
  }

  // The same in a child that runs as an unprivileged user, for files it may not read.
  std::string runUnprivileged() {
    ::unlink((root.path() + "started").c_str());
    testing::openFoldersToOthers(root.path());
    ::chmod(root.path().c_str(), 0777);
    ::chmod(work().c_str(), 0777);
    // The outputs are made afresh by the child, which could not open root's files to write.
    for (const char* name : {"qorprint.tmp", "merge.tmp", "QORPRINT.INI"}) {
      ::unlink((work() + name).c_str());
    }
    const std::map<std::string, std::string> env = environment();
    EXPECT_EQ(testing::runInChild([&] {
                if (!testing::dropRootInChild()) return 2;
                runQorMerge([&](const std::string& name) {
                  auto it = env.find(name);
                  return it == env.end() ? std::string() : it->second;
                });
                return 0;
              }),
              0);
    EXPECT_TRUE(fileIsThere(root.path() + "started"));
    return readProfileCorreu();
  }

  std::string readProfileCorreu() const { return readFile(work() + "QORPRINT.INI"); }

  testing::TempFolder root;
};

const char kCorreuN[] = "[Opcions]\r\nCorreu=N\r\n";
const char kCorreuS[] = "[Opcions]\r\nCorreu=S\r\n";

// The spool or merge.tmp cannot be created (a folder stands in its place): the lines written to
// it are lost, and the run still goes to its end.
TEST_F(RunFaultTest, SpoolOrSummaryFileCannotBeCreated) {
  labelOptions();
  writeFile(data(), "+DES0\r\n*DES1\r\n+Anna\r\n*C/ Major\r\n");
  ::mkdir((work() + "qorprint.tmp").c_str(), 0755);
  writeFile(work() + "QorMerge.ini", readFile(work() + "QorMerge.ini") + "PriEti=5\r\n");
  EXPECT_EQ(run(), kCorreuN);
  EXPECT_NE(readFile(work() + "QorMerge.ini").find("PriEti=1\r\n"), std::string::npos);
  ::rmdir((work() + "qorprint.tmp").c_str());

  // Letters without merge.tmp: the references find no values and stay in the text, and the
  // record is printed all the same.
  letterOptions();
  letterData();
  writeFile(templateFile(), "\x7fICAT\r\nHola @NOM\r\n");
  ::mkdir((work() + "merge.tmp").c_str(), 0755);
  EXPECT_EQ(run(), kCorreuS);
  EXPECT_NE(spool().find("SENDm@x.cat,"), std::string::npos);
  EXPECT_NE(spool().find(",Hola @NOM "), std::string::npos);
  ::rmdir((work() + "merge.tmp").c_str());

  // Letters without a spool: merge.tmp is still written, and the mail flag still counts.
  ::mkdir((work() + "qorprint.tmp").c_str(), 0755);
  EXPECT_EQ(run(), kCorreuS);
  EXPECT_NE(readFile(work() + "merge.tmp").find("Marta\xff"), std::string::npos);
}

// A data source that is a folder, unreadable, cut off in a line, or holding a line of 300 MB.
TEST_F(RunFaultTest, BadDataSource) {
  labelOptions();
  ::mkdir(data().c_str(), 0755);
  EXPECT_EQ(run(), kCorreuN);
  EXPECT_EQ(spool(), "DEVICEL\r\n");
  ::rmdir(data().c_str());

  writeFile(data(), "+DES0\r\n*DES1\r\n+Anna\r\n*C/ Major\r\n");
  ::chmod(data().c_str(), 0);
  EXPECT_EQ(runUnprivileged(), kCorreuN);
  EXPECT_EQ(spool(), "DEVICEL\r\n");
  ::chmod(data().c_str(), 0644);

  run();
  const std::string oneLabel = spool();
  EXPECT_NE(oneLabel.find("Anna"), std::string::npos);
  writeFile(data(), "+DES0\r\n*DES1\r\n+Anna\r\n*C/ Major\r\n+Pe");
  run();
  EXPECT_EQ(spool(), oneLabel);

  // Only the first 12 bytes of the huge line reach the label; zero bytes print as blanks.
  writeFile(data(), "+DES0\r\n*DES1\r\n+Anna\r\n*" + std::string(12, '\0') + "\r\n");
  run();
  const std::string blankLine = spool();
  testing::writeFileWithHole(data(), "+DES0\r\n*DES1\r\n+Anna\r\n*", kHugeLine, "\r\n");
  EXPECT_EQ(run(), kCorreuN);
  EXPECT_EQ(spool(), blankLine);
}

// A template that is a folder, unreadable, cut off in a line, or holding a line of 300 MB in a
// section of another language.
TEST_F(RunFaultTest, BadTemplate) {
  letterOptions();
  letterData();
  ::mkdir(templateFile().c_str(), 0755);
  EXPECT_EQ(run(), kCorreuS);
  EXPECT_EQ(spool(), "DEVICEL\r\n");
  ::rmdir(templateFile().c_str());

  writeFile(templateFile(), "\x7fICAT\r\nHola @NOM\r\n");
  ::chmod(templateFile().c_str(), 0);
  EXPECT_EQ(runUnprivileged(), kCorreuS);
  EXPECT_EQ(spool(), "DEVICEL\r\n");
  ::chmod(templateFile().c_str(), 0644);

  run();
  const std::string letter = spool();
  EXPECT_NE(letter.find(",Hola Marta "), std::string::npos);
  writeFile(templateFile(), "\x7fICAT\r\nHola @NOM");
  run();
  EXPECT_EQ(spool(), letter);

  testing::writeFileWithHole(templateFile(), "\x7fISPA\r\n", kHugeLine,
                             "\r\n\x7fICAT\r\nHola @NOM\r\n");
  EXPECT_EQ(run(), kCorreuS);
  EXPECT_EQ(spool(), letter);
}

// Profiles that are folders or unreadable: no options means no run, and a QORPRINT.INI that
// cannot be rewritten stays as it is; the print program is started all the same.
TEST_F(RunFaultTest, BadProfiles) {
  ::mkdir((work() + "QorMerge.ini").c_str(), 0755);
  EXPECT_EQ(run(), kCorreuN);
  EXPECT_FALSE(fileIsThere(work() + "qorprint.tmp"));
  ::rmdir((work() + "QorMerge.ini").c_str());

  labelOptions();
  writeFile(data(), "+DES0\r\n*DES1\r\n+Anna\r\n*C/ Major\r\n");
  ::chmod((work() + "QorMerge.ini").c_str(), 0);
  EXPECT_EQ(runUnprivileged(), kCorreuN);
  EXPECT_FALSE(fileIsThere(work() + "qorprint.tmp"));
  ::chmod((work() + "QorMerge.ini").c_str(), 0644);

  ::unlink((work() + "QORPRINT.INI").c_str());
  ::mkdir((work() + "QORPRINT.INI").c_str(), 0755);
  run();
  EXPECT_NE(spool().find("Anna"), std::string::npos);
  EXPECT_EQ(testing::folderEntries(work() + "QORPRINT.INI"), std::vector<std::string>{});
}

}  // namespace
}  // namespace qor
