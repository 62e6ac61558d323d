#include "app/preview_program.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <sstream>

#include "app/version.h"
#include "testing/faults.h"
#include "testing/installation.h"
#include "testing/process.h"
#include "testing/test_spools.h"

namespace qor {
namespace {

using testing::fileIsThere;
using testing::readFile;
using testing::spoolFile;
using testing::writeFile;

const std::vector<std::string> kLetters = {
    "DEVICEL1",
    "SENDanna@x.cat,C:\\QOR\\DOCUMENT\\0001,Carta a Fran\x87oise",
    "PAGE 4 ",
    "*@",
    "*e",
    " 0 ,, 1 ",
    " 1 ,, 0 ",
    "JUSE",
    " 0 ,Benvolguda Fran\x87oise,, 1 ",
    "SEND ,C:\\QOR\\DOCUMENT\\0002,Sense adre\x87"
    "a",
    "PAGE 4 ",
    "*@",
    "*e",
    " 3 ,Hola, 1 ",
};

class PreviewProgramTest : public ::testing::Test {
 protected:
  int run() {
    out_.str("");
    err_.str("");
    EnvironmentLookup env = [this](const std::string& name) {
      auto it = env_.find(name);
      return it == env_.end() ? std::string() : it->second;
    };
    return runPreview(env, out_, err_);
  }
  std::string work() const { return folder_.path() + "work/"; }
  void setCorreu(const std::string& value) {
    writeFile(work() + "QORPRINT.INI", "[Opcions]\r\nCorreu=" + value + "\r\n");
  }

  testing::TempFolder folder_;
  std::map<std::string, std::string> env_ = {{"QORTMP", folder_.systemPath() + "work"}};
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(PreviewProgramTest, WritesThePreviewAndTheMailListIntoTheWorkFolder) {
  writeFile(work() + "qorprint.tmp", spoolFile(kLetters));
  setCorreu("S");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(out_.str(),
            "qorpreview: 2 page(s), 1 document(s) to mail, in " + work() + "preview/\n");
  EXPECT_EQ(readFile(work() + "preview/qorprint.txt"),
            "\nBenvolguda Fran\xc3\xa7oise,\n\n\n\f  Hola\n\n\n\n");
  EXPECT_EQ(readFile(work() + "preview/correu.txt"),
            "address\tdocument\tdescription\tpages\n"
            "anna@x.cat\tC:\\QOR\\DOCUMENT\\0001\tCarta a Fran\xc3\xa7oise\t1\n");
  EXPECT_EQ(readFile(work() + "preview/qorprint.pdf").substr(0, 5), "%PDF-");

  // Without mail the list of an earlier run goes; QORPREVIEW names another folder.
  setCorreu("N");
  EXPECT_EQ(run(), 0);
  EXPECT_FALSE(fileIsThere(work() + "preview/correu.txt"));
  env_["QORPREVIEW"] = folder_.systemPath() + "elsewhere";
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(out_.str(), "qorpreview: 2 page(s), in " + folder_.path() + "elsewhere/\n");
  EXPECT_TRUE(fileIsThere(folder_.path() + "elsewhere/qorprint.pdf"));
}

TEST_F(PreviewProgramTest, ReportsProblemsWithTheSpoolLineAndExitsNonZero) {
  EXPECT_EQ(run(), 2);
  EXPECT_EQ(err_.str(), "qorpreview: cannot read the spool " + work() + "qorprint.tmp\n");

  writeFile(work() + "qorprint.tmp",
            spoolFile({"DEVICEL1", "PAGE 2 ", "*x", " 1 ,ok, 1 ", "JUSQ"}));
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(err_.str(), "qorpreview: " + work() + "qorprint.tmp:3: unknown control line\n" +
                            "qorpreview: " + work() +
                            "qorprint.tmp:5: JUS line with an unknown justification code\n");
  // What could be read is previewed all the same.
  EXPECT_EQ(readFile(work() + "preview/qorprint.txt"), "ok\n\n");

  // A spool without pages leaves no PDF of an earlier one behind.
  writeFile(work() + "qorprint.tmp", spoolFile({"DEVICEL1"}));
  EXPECT_EQ(run(), 0);
  EXPECT_FALSE(fileIsThere(work() + "preview/qorprint.pdf"));
  EXPECT_EQ(readFile(work() + "preview/qorprint.txt"), "");

  // A preview folder that cannot be made.
  writeFile(folder_.path() + "blocked", "");
  env_["QORPREVIEW"] = folder_.systemPath() + "blocked\\sub";
  EXPECT_EQ(run(), 2);
  EXPECT_EQ(err_.str(),
            "qorpreview: cannot create the preview folder " + folder_.path() + "blocked/sub/\n");
}

// Another account able to write the work folder could put links where the outputs go.
TEST_F(PreviewProgramTest, ReplacesLinksInThePlaceOfItsOutputsAndLeavesTheirTargetsAlone) {
  writeFile(work() + "qorprint.tmp", spoolFile(kLetters));
  setCorreu("S");
  writeFile(folder_.path() + "secret", "keep me");
  writeFile(work() + "preview/.keep", "");
  for (const char* name : {"qorprint.txt", "qorprint.pdf", "correu.txt"}) {
    ASSERT_EQ(::symlink((folder_.path() + "secret").c_str(), (work() + "preview/" + name).c_str()),
              0);
  }
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(readFile(folder_.path() + "secret"), "keep me");
  for (const char* name : {"qorprint.txt", "qorprint.pdf", "correu.txt"}) {
    struct stat st;
    ASSERT_EQ(::lstat((work() + "preview/" + name).c_str(), &st), 0) << name;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
  }
  EXPECT_EQ(readFile(work() + "preview/qorprint.txt"),
            "\nBenvolguda Fran\xc3\xa7oise,\n\n\n\f  Hola\n\n\n\n");

  // Outputs that go are unlinked, not followed.
  ASSERT_EQ(::unlink((work() + "preview/correu.txt").c_str()), 0);
  ASSERT_EQ(::symlink((folder_.path() + "secret").c_str(), (work() + "preview/correu.txt").c_str()),
            0);
  setCorreu("N");
  EXPECT_EQ(run(), 0);
  EXPECT_FALSE(fileIsThere(work() + "preview/correu.txt"));
  EXPECT_EQ(readFile(folder_.path() + "secret"), "keep me");
}

// A file-size limit under the outputs, or a standard output whose reader has gone, used to end
// the program by its signal (SIGXFSZ, SIGPIPE) with no word and its temporary files left. Both
// signals are at their default action here, as a shell leaves them: the program ignores them
// itself, reports the failed write and leaves no temporary file.
TEST_F(PreviewProgramTest, AFailedWriteIsReportedNeverASignal) {
  std::vector<std::string> lines = {"DEVICEL1"};
  for (int i = 0; i < 400; ++i) {
    lines.push_back("PAGE 20 ");
    lines.push_back(" 5 ,Plana " + std::to_string(i) + ", 1 ");
  }
  writeFile(work() + "qorprint.tmp", spoolFile(lines));
  const struct {
    const char* name;
    std::function<void()> beforeExec;
    const char* said;
    bool outputs;  // the preview's files are whole
    int status;
  } cases[] = {
      {"file size limit",
       [] {
         ::signal(SIGXFSZ, SIG_DFL);
         rlimit limit{4096, 4096};
         ::setrlimit(RLIMIT_FSIZE, &limit);
       },
       "qorprint.pdf: cannot write the file", false, 2},
      {"standard output closed",
       [] {
         ::signal(SIGPIPE, SIG_DFL);
         int ends[2];
         if (::pipe(ends) != 0) ::_exit(126);
         ::close(ends[0]);
         ::dup2(ends[1], 1);
         ::close(ends[1]);
       },
       "cannot write the summary to standard output", true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ProcessStart start;
    start.program = QORPREVIEW_PATH;
    start.environment = testing::childEnvironment(env_);
    start.error = folder_.path() + "qorpreview.err";
    start.beforeExec = c.beforeExec;
    start.deadlineSeconds = 120;
    testing::Process process;
    ASSERT_TRUE(process.start(start));
    const int status = process.wait();
    const std::string err = readFile(start.error);
    EXPECT_EQ(status, c.status) << err;
    EXPECT_NE(err.find(c.said), std::string::npos) << err;
    for (const std::string& name : testing::folderEntries(work() + "preview/")) {
      EXPECT_NE(name[0], '.') << name << " is left";
    }
    EXPECT_EQ(fileIsThere(work() + "preview/qorprint.pdf"), c.outputs);
  }
}

// A link in the place of the work folder's preview/ would carry the outputs out of the
// installation: it is refused and named, and what it points to keeps its files.
TEST_F(PreviewProgramTest, ALinkInThePlaceOfThePreviewFolderIsRefusedAndNamed) {
  writeFile(work() + "qorprint.tmp", spoolFile(kLetters));
  setCorreu("S");
  writeFile(folder_.path() + "elsewhere/qorprint.txt", "theirs");
  ASSERT_EQ(::symlink((folder_.path() + "elsewhere").c_str(), (work() + "preview").c_str()), 0);
  EXPECT_EQ(run(), 2);
  EXPECT_NE(err_.str().find(work() + "preview is a symbolic link"), std::string::npos)
      << err_.str();
  EXPECT_EQ(readFile(folder_.path() + "elsewhere/qorprint.txt"), "theirs");
  EXPECT_EQ(testing::folderEntries(folder_.path() + "elsewhere"),
            std::vector<std::string>{"qorprint.txt"});

  // A folder named in QORPREVIEW is the person's own, and a link there is taken as named.
  env_["QORPREVIEW"] = folder_.systemPath() + "work\\preview";
  EXPECT_EQ(run(), 0) << err_.str();
  EXPECT_NE(readFile(folder_.path() + "elsewhere/qorprint.txt"), "theirs");
}

// Only a regular file is a spool: a FIFO in its place would block the preview for ever.
TEST_F(PreviewProgramTest, ASpoolThatIsNoRegularFileCannotBeRead) {
  writeFile(work() + ".keep", "");
  ASSERT_EQ(::mkfifo((work() + "qorprint.tmp").c_str(), 0600), 0);
  EXPECT_EQ(run(), 2);
  EXPECT_EQ(err_.str(), "qorpreview: cannot read the spool " + work() + "qorprint.tmp\n");
}

// A spool asking for more than a sheet holds is previewed within the sheet, the rest reported.
TEST_F(PreviewProgramTest, PreviewsWithinASheetAndReportsTheRest) {
  std::vector<std::string> lines = {"DEVICEP"};
  for (int i = 0; i < 3; ++i) {
    lines.insert(lines.end(), {"PAGE 99999 ", "JUSN 99999 \\.\\", " 1 ,Total, 1 "});
  }
  writeFile(work() + "qorprint.tmp", spoolFile(lines));
  EXPECT_EQ(run(), 1);
  std::string expected;
  for (int line : {2, 3, 5, 6, 8, 9}) {
    expected += "qorpreview: " + work() + "qorprint.tmp:" + std::to_string(line) + ": " +
                (line % 3 == 2 ? "page length 99999 is more than a sheet holds (200 lines)"
                               : "fill column 99999 is beyond the sheet (240 columns)") +
                "\n";
  }
  // What the sheet holds beyond the paper is left out of the text as of the PDF, and said.
  expected += "qorpreview: " + work() +
              "qorprint.tmp: 414 character(s) were left out, the first on page 1: the pages reach "
              "line 1 and column 240, and 210 x 297 mm paper (A4) holds 68 lines and 102 columns "
              "at LPI=6, CPI=13.2 from Origen=12.7 8.8; set CPI=30.9 in [Pagina P] of "
              "QORPRINT.INI (or shorten the template's lines or page)\n";
  EXPECT_EQ(err_.str(), expected);
  const std::string page = "Total" + std::string(97, '.') + "\n" + std::string(199, '\n');
  EXPECT_EQ(readFile(work() + "preview/qorprint.txt"), page + "\f" + page + "\f" + page);
}

// The merge program starts its print program from QOREXE with the same environment.
TEST(PreviewAsPrintProgramTest, RunsWhenTheMergeProgramStartsItAsQorprint) {
  testing::TempFolder folder;
  writeFile(folder.path() + "work/qorprint.tmp", spoolFile(kLetters));
  writeFile(folder.path() + "exe/.keep", "");
  ASSERT_EQ(::symlink(QORPREVIEW_PATH, (folder.path() + "exe/QORPRINT").c_str()), 0);
  testing::ProgramRun run = testing::runQorMergeProgram(
      folder.path(),
      {{"QORTMP", folder.systemPath() + "work\\"}, {"QOREXE", folder.systemPath() + "exe\\"}});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.standardOutput, "qorpreview: 2 page(s), in " + folder.path() + "work/preview/\n");
  EXPECT_TRUE(fileIsThere(folder.path() + "work/preview/qorprint.pdf"));
}

// Asked by a person, the program answers --help and --version like the others of the suite.
TEST(PreviewAsPrintProgramTest, AnswersHelpAndVersionAndRefusesOtherArguments) {
  testing::TempFolder folder;
  const testing::ProgramRun help =
      testing::runProgram(QORPREVIEW_PATH, {"--help"}, folder.path(), {});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_EQ(help.standardOutput.rfind("usage: qorpreview [--help | --version]\n", 0), 0u);
  const testing::ProgramRun version =
      testing::runProgram(QORPREVIEW_PATH, {"--version"}, folder.path(), {});
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.standardOutput, std::string("qorpreview ") + kQorVersion + "\n");
  const testing::ProgramRun other = testing::runProgram(QORPREVIEW_PATH, {"x"}, folder.path(), {});
  EXPECT_EQ(other.exitStatus, 2);
  EXPECT_EQ(other.standardError.rfind("qorpreview: error: unknown argument \"x\"", 0), 0u);
}

}  // namespace
}  // namespace qor
