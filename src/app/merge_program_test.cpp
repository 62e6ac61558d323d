/*
 * Runs the merge program against throwaway folders and judges it from outside, by exit status,
 * standard streams and the files left in the work folder. The fixture puts a shell script in the
 * print program's place, whose traces in the work folder show what it found and how often it was
 * started. The last test does without the fixture, so folders and print program are missing.
 */
#include "app/merge_program.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/version.h"
#include "testing/faults.h"
#include "testing/installation.h"

namespace qor {
namespace {

using testing::fileIsThere;
using testing::readFile;
using testing::runQorMergeProgram;
using testing::TempFolder;
using testing::writeFile;

// An installation with a print program that keeps a copy of what it found when it ran.
class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest() {
    // The script appends to ran, so a second start would leave two lines where one is expected.
    // Its cp drops error messages because the print program's standard error reaches the run's,
    // which has to stay empty.
    writeFile(exe_.path() + "QORPRINT",
              "#!/bin/sh\n"
              "cp \"$QORTMP/QORPRINT.INI\" \"$QORTMP/seen.ini\" 2>/dev/null\n"
              "echo ran >> \"$QORTMP/ran\"\n");
    ::chmod((exe_.path() + "QORPRINT").c_str(), 0755);
  }
  testing::ProgramRun run() {
    return runQorMergeProgram(
        work_.path(),
        {{"QORTMP", work_.path()}, {"QORROOT", root_.path()}, {"QOREXE", exe_.path()}});
  }
  TempFolder work_, root_, exe_;
};

TEST_F(ProgramTest, WithoutOptionsItWritesCorreuNAndStartsThePrintProgram) {
  testing::ProgramRun r = run();
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.standardOutput, "");
  EXPECT_EQ(r.standardError, "");
  EXPECT_EQ(readFile(work_.path() + "QORPRINT.INI"), "[Opcions]\r\nCorreu=N\r\n");
  // Correu was written before the print program started, and it ran once.
  EXPECT_EQ(readFile(work_.path() + "seen.ini"), "[Opcions]\r\nCorreu=N\r\n");
  EXPECT_EQ(readFile(work_.path() + "ran"), "ran\n");
  EXPECT_FALSE(fileIsThere(work_.path() + "qorprint.tmp"));
}

TEST_F(ProgramTest, AnOpcioThatIsNotExactlyALetterStartsNoRun) {
  // The old line carries S and a trailing remark: the final check shows that N replaces the whole
  // value, while the remark on a line of its own survives all four runs.
  writeFile(work_.path() + "QORPRINT.INI", "[Opcions]\r\nCorreu=S ; last run\r\n; kept\r\n");
  for (const char* opcio : {"C ; with a comment", "c", " E", "X"}) {
    writeFile(work_.path() + "QorMerge.ini", std::string("[MailMerge]\r\nOpcio=") + opcio + "\r\n");
    EXPECT_EQ(run().exitStatus, 0);
    EXPECT_FALSE(fileIsThere(work_.path() + "qorprint.tmp")) << opcio;
  }
  EXPECT_EQ(readFile(work_.path() + "QORPRINT.INI"), "[Opcions]\r\nCorreu=N\r\n; kept\r\n");
}

// Arguments are for people, never for the suite: an answer on the standard streams, and no file
// read or written, not even with a whole installation around it.
TEST_F(ProgramTest, HelpAndVersionAnswerAndAnyOtherArgumentIsRefusedTouchingNoFile) {
  // Opcio=E would start a label run, so an argument ignored by mistake would leave further files
  // beside this one.
  writeFile(work_.path() + "QorMerge.ini", "[MailMerge]\r\nOpcio=E\r\nPriEti=3\r\n");
  struct Case {
    std::vector<std::string> arguments;
    int exitStatus;
    const char* outputStart;
    const char* errorStart;
  } cases[] = {
      {{"--help"}, 0, "Usage: qormerge\n", ""},
      {{"--version"}, 0, "qormerge ", ""},
      {{"-h"}, 2, "", "qormerge: error: unknown argument '-h'"},
      {{"--help", "--version"}, 2, "", "qormerge: error: unknown argument '--help'"},
      {{""}, 2, "", "qormerge: error: unknown argument ''"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    testing::QorMergeStart start;
    start.currentFolder = work_.path();
    start.environment = {
        {"QORTMP", work_.path()}, {"QORROOT", root_.path()}, {"QOREXE", exe_.path()}};
    start.arguments = c.arguments;
    const testing::ProgramRun r = testing::runQorMergeProcess(start);
    EXPECT_EQ(r.exitStatus, c.exitStatus);
    // rfind from position 0 tests for a prefix, and an empty prefix matches any text. The empty()
    // checks below therefore prove the silence: of the output with status 2, of the error stream
    // with status 0.
    EXPECT_EQ(r.standardOutput.rfind(c.outputStart, 0), 0u) << r.standardOutput;
    EXPECT_EQ(r.standardError.rfind(c.errorStart, 0), 0u) << r.standardError;
    EXPECT_EQ(r.standardOutput.empty(), c.exitStatus != 0);
    EXPECT_EQ(r.standardError.empty(), c.exitStatus == 0);
    EXPECT_EQ(testing::folderEntries(work_.path()), std::vector<std::string>{"QorMerge.ini"});
    EXPECT_EQ(readFile(work_.path() + "QorMerge.ini"), "[MailMerge]\r\nOpcio=E\r\nPriEti=3\r\n");
  }
  testing::QorMergeStart start;
  start.currentFolder = work_.path();
  // The table compares just the start of this answer; here the whole line counts, with no suite
  // variables set.
  start.arguments = {"--version"};
  EXPECT_EQ(testing::runQorMergeProcess(start).standardOutput,
            std::string("qormerge ") + kQorVersion + "\n");
}

TEST(ProgramFailureTest, MissingFoldersAndPrintProgramStillEndQuietly) {
  TempFolder cwd;
  // Neither named folder is there, and no print program either; the status and the streams must
  // not show it.
  testing::ProgramRun r = runQorMergeProgram(
      cwd.path(), {{"QORTMP", cwd.path() + "nowhere"}, {"QOREXE", cwd.path() + "bin"}});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.standardOutput + r.standardError, "");

  // No environment at all: the work files are looked for in the current folder.
  r = runQorMergeProgram(cwd.path(), {});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.standardOutput + r.standardError, "");
  EXPECT_EQ(readFile(cwd.path() + "QORPRINT.INI"), "[Opcions]\r\nCorreu=N\r\n");
}

}  // namespace
}  // namespace qor
