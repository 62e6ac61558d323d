/*
 * Runs the installation checker against small installations built in temporary folders and
 * compares its findings, summary and exit status with fixed texts. Three of the tests start the
 * real program through runCheck, so argument handling, environment and exit status are covered
 * together. The progress test calls runQorCheck in this process instead, which lets it set the
 * `progress` argument directly and read the exact bytes sent to each stream.
 */
#include "app/check_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "testing/faults.h"
#include "testing/installation.h"

namespace qor {
namespace {

using testing::ProgramRun;
using testing::runProgram;
using testing::TempFolder;
using testing::writeFile;

ProgramRun runCheck(const std::vector<std::string>& args, const std::string& folder,
                    const std::map<std::string, std::string>& env) {
  return runProgram(QORCHECK_PATH, args, folder, env);
}

TEST(CheckProgramTest, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* out;  // the start of standard output
    const char* err;  // the start of standard error
  } cases[] = {
      {{"--help"}, 0, "Usage: qorcheck [--work DIR] [--root DIR] [--exe DIR]\n", ""},
      {{"--version"}, 0, "qorcheck " QOR_VERSION "\n", ""},
      {{"--wrok", "x"},
       2,
       "",
       "qorcheck: error: unknown argument \"--wrok\"; see qorcheck --help\n"},
      {{"--work"}, 2, "", "qorcheck: error: --work needs a folder; see qorcheck --help\n"},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    const ProgramRun run = runCheck(c.args, folder.path(), {});
    EXPECT_EQ(run.exitStatus, c.status) << c.args[0];
    // With position 0, rfind can match at the start alone, so this is a prefix test. Standard
    // error below must match in full, so an empty text there demands silence.
    EXPECT_EQ(run.standardOutput.rfind(c.out, 0), 0u) << run.standardOutput;
    EXPECT_EQ(run.standardError, c.err);
  }
  // Help and version touch no file.
  EXPECT_TRUE(testing::folderEntries(folder.path()).empty());
}

// The demo installation, copied, checks clean for both of its runs, named by the environment or
// by the options.
TEST(CheckProgramTest, TheDemoInstallationChecksClean) {
  TempFolder folder;
  const std::string demo = folder.path() + "demo/";
  // The loop below rewrites QorMerge.ini, so it works on a copy and leaves the source tree as it
  // was.
  std::filesystem::copy(QOR_SOURCE_DIR "/examples/demo", demo,
                        std::filesystem::copy_options::recursive);
  const std::map<std::string, std::string> env = {
      {"QORTMP", demo + "work"}, {"QORROOT", demo + "root/"}, {"QOREXE", demo + "bin/"}};
  // Takes in both spellings of an option: the value as its own argument, and joined with "=".
  const std::vector<std::string> options = {"--work", demo + "work", "--root=" + demo + "root/",
                                            "--exe", demo + "bin/"};
  for (const char* run : {"cartes", "etiquetes"}) {
    // Each run's options are kept under their own name, and the check reads QorMerge.ini, so the
    // wanted file is copied over it first.
    writeFile(demo + "work/QorMerge.ini",
              testing::readFile(demo + "work/QorMerge-" + std::string(run) + ".ini"));
    for (bool byOptions : {false, true}) {
      // With the options, the environment map is empty, so the folders must come from the command
      // line.
      const ProgramRun check = runCheck(byOptions ? options : std::vector<std::string>(), demo,
                                        byOptions ? std::map<std::string, std::string>() : env);
      EXPECT_EQ(check.exitStatus, 0) << run << "\n" << check.standardOutput;
      EXPECT_EQ(check.standardOutput.rfind("summary: ", 0), 0u) << check.standardOutput;
      EXPECT_NE(check.standardOutput.find("\nqorcheck: 0 errors, 0 warnings\n"), std::string::npos);
      EXPECT_EQ(check.standardError, "");
    }
  }
  // The spool of a real merge would be in the work folder under this name; the check must leave
  // none there.
  EXPECT_FALSE(testing::fileIsThere(demo + "work/qorprint.tmp"));
}

// On a terminal a progress line says what the check does, and is cleared before the findings.
TEST(CheckProgramTest, ProgressLineOnlyWhenAsked) {
  TempFolder folder;
  const EnvironmentLookup env = [&](const std::string& name) {
    return name == "QORTMP" ? folder.path() : std::string();
  };
  for (bool progress : {false, true}) {
    std::ostringstream out;
    std::ostringstream err;
    runQorCheck({}, env, out, err, progress);
    // Each message starts with a carriage return and ends with the code that erases to the end of
    // the line, so it overwrites the one before. The last piece leaves the line blank for the
    // findings.
    EXPECT_EQ(err.str(), progress ? "\rqorcheck: reading the installation...\x1b[K"
                                    "\rqorcheck: trying the run in a temporary folder...\x1b[K"
                                    "\r\x1b[K"
                                  : "");
    EXPECT_EQ(out.str().find('\r'), std::string::npos);
  }
}

// Without QORTMP the work folder comes from Sessio.ini in the current folder, else from TERM.
TEST(CheckProgramTest, WorkFolderWithoutQortmp) {
  // The second and third rows share one input and look for two different findings. A Sessio.ini
  // with LF line ends is reported itself, and its Dir is not found either, so the work folder
  // falls back to TERM.
  struct Case {
    const char* sessio;  // nullptr: none
    const char* expected;
  } cases[] = {
      {"[Terminal]\r\nDir=work\r\n",
       "QORTMP: warning: not set: the work folder is work/, from "
       "[Terminal] Dir in Sessio.ini"},
      {"[Terminal]\nDir=work\n", "Sessio.ini:1: error: lines end with LF alone"},
      {"[Terminal]\nDir=work\n",
       "QORTMP: error: not set, and Sessio.ini gives no [Terminal] "
       "Dir, so the work folder is taken from TERM: xterm/"},
      {nullptr,
       "QORTMP: error: not set, and Sessio.ini gives no [Terminal] Dir, so the work "
       "folder is taken from TERM: xterm/"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    if (c.sessio != nullptr) writeFile(folder.path() + "Sessio.ini", c.sessio);
    writeFile(folder.path() + "work/QorMerge.ini", "[MailMerge]\r\nOpcio=\r\n");
    const ProgramRun check = runCheck({}, folder.path(), {{"TERM", "xterm"}});
    // The newline put in front lets a finding on the very first line match too, while still
    // requiring that it starts a line.
    EXPECT_NE(("\n" + check.standardOutput).find(std::string("\n") + c.expected), std::string::npos)
        << c.expected << "\n"
        << check.standardOutput;
    // The first row looks for a warning and still expects 2, because this bare installation has
    // errors besides the one looked for.
    EXPECT_EQ(check.exitStatus, 2);
  }
}

}  // namespace
}  // namespace qor
