#include "app/print_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "spool/run_outcome.h"
#include "testing/cups_scheduler.h"
#include "testing/faults.h"
#include "testing/installation.h"
#include "testing/process.h"
#include "testing/smtp_server.h"
#include "testing/test_spools.h"

namespace qor {
namespace {

using testing::commandOutput;
using testing::fileIsThere;
using testing::readFile;
using testing::writeFile;

std::string letters(int records, int runs = 1) {
  RunOutcome outcome;
  outcome.run = RunOutcome::Run::kLetters;
  outcome.spool = RunOutcome::Spool::kWhole;
  outcome.correuWritten = true;
  outcome.records = records;
  outcome.letters = records * runs;
  return formatRunOutcome(outcome);
}

// The page count pdfinfo gives for a PDF file; -1 when it reads none.
int pdfPages(const std::string& path) {
  std::string info = commandOutput(std::string(QOR_PDFINFO) + " " + path + " 2>/dev/null");
  size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// A running qorprint: started with exactly the environment given (plus PATH), its standard
// output and error into one file.
class Child {
 public:
  Child(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& env,
        const std::string& errPath, long fileSizeLimit = 0, bool closedErrorPipe = false)
      : errPath_(errPath) {
    testing::ProcessStart start;
    start.program = QORPRINT_PATH;
    start.arguments = arguments;
    std::vector<std::string> vars = {"PATH=/usr/bin:/bin"};
    // The sanitizers' settings (the known leaks of the font library) reach the program too.
    for (const char* name : {"LSAN_OPTIONS", "ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
      if (const char* value = ::getenv(name)) vars.push_back(std::string(name) + "=" + value);
    }
    for (const auto& [k, v] : env) vars.push_back(k + "=" + v);
    start.environment = vars;
    start.output = start.error = errPath;
    start.beforeExec = [fileSizeLimit, closedErrorPipe] {
      // SIGXFSZ and SIGPIPE at their default action, as a shell leaves them: the program
      // ignores them itself, so a write beyond the limit or into the pipe fails as an error.
      ::signal(SIGXFSZ, SIG_DFL);
      ::signal(SIGPIPE, SIG_DFL);
      if (fileSizeLimit > 0) {
        rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      if (closedErrorPipe) {
        int ends[2];
        if (::pipe(ends) != 0) ::_exit(126);
        ::close(ends[0]);
        ::dup2(ends[1], 2);
        ::close(ends[1]);
      }
    };
    process_.start(start);
  }
  int wait() { return process_.wait(); }
  void kill() { process_.kill(); }
  // Sends `signal` to the process the program runs its run in (the program watches it), once
  // there is one and unless the program has ended.
  void signalRun(int signal) {
    const std::string pid = std::to_string(process_.pid());
    std::string children;
    while (children.empty() && !ended()) {
      children = readFile("/proc/" + pid + "/task/" + pid + "/children");
    }
    if (!children.empty()) ::kill(static_cast<pid_t>(std::atol(children.c_str())), signal);
  }
  // True once the program has ended; wait() then gives its status.
  bool ended() { return process_.ended(); }
  std::string err() const { return readFile(errPath_); }

 private:
  testing::Process process_;
  std::string errPath_;
};

// True when a process holds open a file of `folder` that has no name (any more): the print
// program's job file, written and printed through its descriptor alone.
bool anUnnamedFileIsOpenIn(const std::string& folder) {
  std::error_code ec;
  for (const auto& process : std::filesystem::directory_iterator("/proc", ec)) {
    std::error_code fdError;
    for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", fdError)) {
      std::error_code linkError;
      const std::string target = std::filesystem::read_symlink(fd.path(), linkError).string();
      if (!linkError && target.rfind(folder, 0) == 0 &&
          target.find(" (deleted)") != std::string::npos) {
        return true;
      }
    }
  }
  return false;
}

class PrintProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(scheduler_.start(&error)) << error;
    ASSERT_TRUE(scheduler_.addQueue("test", &error)) << error;
    writeFile(work() + "TumoTerm.ini", "[Sistema]\r\nSortida=L1\r\n");
    setProfile("[Opcions]\r\nCorreu=N\r\n[Impressores]\r\nL1=test\r\n");
    writeFile(work() + "qorprint.tmp", testing::spoolFile(spoolLines()));
  }

  std::string work() const { return folder_.path() + "work/"; }
  std::string root() const { return folder_.path() + "root/"; }
  std::string rootSystem() const { return folder_.systemPath() + "root\\"; }
  void setProfile(const std::string& text) { writeFile(work() + "QORPRINT.INI", text); }

  // Three letters: one to mail, one whose address is no address, one with none; the second
  // fills two pages.
  std::vector<std::string> spoolLines() const {
    return {
        "DEVICEL1",
        "SENDanna@exemple.cat," + rootSystem() + "DOCUMENT\\F26\\0001,Factura de gener",
        "PAGE 20 ",
        "*@",
        "*e",
        " 0 ,, 2 ",
        " 5 ,Benvolguda Anna, 1 ",
        "SENDno \x82s adre\x87"
        "a," +
            rootSystem() + "DOCUMENT\\F26\\0002,Factura de febrer",
        "PAGE 20 ",
        "*@",
        "*e",
        " 5 ,Benvolgut Pere, 1 ",
        "PAGE 20 ",
        "*e",
        " 5 ,Segona plana, 1 ",
        "SEND ," + rootSystem() + "DOCUMENT\\F26\\0003,Factura de mar\x87",
        "PAGE 20 ",
        "*@",
        "*e",
        " 5 ,Benvolguda Rosa, 1 ",
    };
  }

  // `closedErrorPipe`: the report goes into a pipe whose reader has gone.
  int run(const std::vector<std::string>& arguments = {}, const std::string& outcome = "",
          long fileSizeLimit = 0, bool closedErrorPipe = false) {
    std::map<std::string, std::string> env = environment();
    if (!outcome.empty()) env[kRunOutcomeVariable] = outcome;
    Child child(arguments, env, folder_.path() + "qorprint.err", fileSizeLimit, closedErrorPipe);
    int status = child.wait();
    err_ = child.err();
    return status;
  }
  std::map<std::string, std::string> environment() const {
    return {{"QORTMP", folder_.systemPath() + "work"},
            {"QORROOT", rootSystem()},
            {"CUPS_SERVER", scheduler_.socketPath()},
            {"HOME", scheduler_.homeFolder()}};
  }

  // The text of the job's PDF, pages split by form feeds, and its page count.
  std::string jobText(int id) {
    writeFile(folder_.path() + "job.pdf", scheduler_.jobDocument(id));
    return commandOutput(std::string(QOR_PDFTOTEXT) + " -layout " + folder_.path() +
                         "job.pdf - 2>/dev/null");
  }
  // The pages of all the job's documents.
  int jobPages(int id) {
    int pages = 0;
    for (int d = 1; !scheduler_.jobDocument(id, d).empty(); ++d) {
      writeFile(folder_.path() + "job.pdf", scheduler_.jobDocument(id, d));
      pages += pdfPages(folder_.path() + "job.pdf");
    }
    return pages;
  }
  // The spool and the profiles, which no run of the print program changes.
  std::string inputs() const {
    return readFile(work() + "qorprint.tmp") + "|" + readFile(work() + "QORPRINT.INI") + "|" +
           readFile(work() + "TumoTerm.ini");
  }

  testing::CupsScheduler scheduler_{QOR_CUPSD, QOR_LPADMIN};
  testing::TempFolder folder_;
  std::string err_;
};

TEST_F(PrintProgramTest, PrintsTheSpoolAsOneNamedJobOnTheDevicesQueue) {
  const std::string before = inputs();
  ASSERT_EQ(run({}, letters(3)), 0) << err_;
  ASSERT_EQ(scheduler_.jobIds(), std::vector<int>{1});
  EXPECT_EQ(jobPages(1), 4);
  const std::string text = jobText(1);
  for (const char* words : {"Benvolguda Anna", "Benvolgut Pere", "Segona plana", "Rosa"}) {
    EXPECT_NE(text.find(words), std::string::npos) << words << " in\n" << text;
  }
  EXPECT_EQ(testing::ippTextAttribute(scheduler_.jobControl(1), "job-name"),
            "qorprint: letters, 3 letters on 4 pages");
  EXPECT_NE(err_.find("qorprint: printed 4 page(s) on test, job 1\n"), std::string::npos) << err_;
  EXPECT_EQ(inputs(), before);
  EXPECT_FALSE(fileIsThere(work() + "qorprint-job.pdf"));

  // By hand, without the merge program's word, the spool found is printed under its own name;
  // a device without a key is a queue of its own name, with the user's lpoptions.
  setProfile("[Opcions]\r\nCorreu=N\r\n");
  writeFile(scheduler_.homeFolder() + ".cups/lpoptions", "Dest l1 copies=2\n");
  ASSERT_EQ(scheduler_.lpadmin({"-p", "l1", "-E", "-v", "file:///dev/null", "-m", "raw"}), 0);
  ASSERT_EQ(run(), 0) << err_;
  ASSERT_EQ(scheduler_.jobIds(), (std::vector<int>{1, 2}));
  EXPECT_EQ(testing::ippTextAttribute(scheduler_.jobControl(2), "job-name"),
            "qorprint: qorprint.tmp");
  EXPECT_EQ(testing::ippIntegerAttribute(scheduler_.jobControl(2), "copies"), 2);
  EXPECT_EQ(jobPages(2), 4);
}

// Records whose lines the merge program cut are told as a warning, and the run goes on.
TEST_F(PrintProgramTest, RecordsCutByTheMergeProgramAreToldAndTheSpoolStillPrints) {
  ASSERT_EQ(run({}, letters(3) + " overlong=2 first-overlong=7"), 0) << err_;
  EXPECT_EQ(scheduler_.jobIds(), std::vector<int>{1});
  EXPECT_NE(err_.find("qorprint.tmp: warning: record 7 (and 1 more) of the data source had a "
                      "line of more than 64 KiB"),
            std::string::npos)
      << err_;
  EXPECT_NE(err_.find("run qorcheck"), std::string::npos) << err_;
  ASSERT_EQ(run({}, letters(3)), 0) << err_;
  EXPECT_EQ(err_.find("warning"), std::string::npos) << err_;
}

TEST_F(PrintProgramTest, ASpoolThisRunDidNotWriteWholeIsNeitherPrintedNorMailed) {
  setProfile(
      "[Opcions]\r\nCorreu=S\r\n[Impressores]\r\nL1=test\r\n"
      "[Correu]\r\nRemitent=oficina@exemple.cat\r\n");
  const std::string before = inputs();
  struct Case {
    std::string outcome;
    std::string said;
  } cases[] = {
      {"run=none spool=none correu=written records=0 letters=0 labels=0 mail=0",
       "made no run (Opcio of QorMerge.ini"},
      {"run=letters spool=none correu=written records=0 letters=0 labels=0 mail=0",
       "could not write the spool"},
      {"run=letters spool=cut correu=written records=9 letters=9 labels=0 mail=1", "cut short"},
      {"run=letters spool=whole correu=failed records=3 letters=3 labels=0 mail=1",
       "could not write Correu"},
      {"garbage", "cannot be read"},
      {"run=none spool=none correu=failed records=0 letters=0 labels=0 mail=0 busy=4321",
       "process 4321 of the merge program held the work folder"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run({}, c.outcome), 1) << c.outcome;
    EXPECT_NE(err_.find(c.said), std::string::npos) << err_;
    EXPECT_NE(err_.find("nothing is printed or mailed"), std::string::npos) << err_;
  }
  EXPECT_EQ(scheduler_.jobIds(), std::vector<int>{});
  EXPECT_FALSE(fileIsThere(work() + "correu"));
  EXPECT_EQ(inputs(), before);
}

TEST_F(PrintProgramTest, AQueueThatIsMissingOrRefusesGetsNothingAndSaysWhatToDo) {
  const std::string before = inputs();
  setProfile("[Opcions]\r\nCorreu=N\r\n[Impressores]\r\nL1=absent\r\n");
  EXPECT_EQ(run({}, letters(3)), 1);
  EXPECT_NE(err_.find("no print queue \"absent\""), std::string::npos) << err_;
  EXPECT_NE(err_.find("[Impressores]"), std::string::npos) << err_;
  EXPECT_NE(err_.find("nothing printed or mailed"), std::string::npos) << err_;

  setProfile("[Opcions]\r\nCorreu=N\r\n[Impressores]\r\nL1=test\r\n");
  ASSERT_TRUE(scheduler_.rejectJobs("test"));
  EXPECT_EQ(run({}, letters(3)), 1);
  EXPECT_NE(err_.find("refuses the job"), std::string::npos) << err_;
  EXPECT_EQ(scheduler_.jobIds(), std::vector<int>{});

  // A stopped queue takes the job and holds it: said, and not counted as done.
  writeFile(work() + "QORPRINT.INI", readFile(work() + "QORPRINT.INI"));
  ASSERT_EQ(scheduler_.lpadmin({"-p", "test", "-E"}), 0);
  ASSERT_TRUE(scheduler_.stopQueue("test"));
  EXPECT_EQ(run({}, letters(3)), 1);
  EXPECT_NE(err_.find("is stopped: job 1 waits"), std::string::npos) << err_;
  EXPECT_NE(err_.find("cupsenable test"), std::string::npos) << err_;
  EXPECT_EQ(scheduler_.jobIds(), std::vector<int>{1});
  EXPECT_FALSE(fileIsThere(work() + "qorprint-job.pdf"));
  setProfile("[Opcions]\r\nCorreu=N\r\n[Impressores]\r\nL1=test\r\n");
  EXPECT_EQ(inputs(), before);
}

TEST_F(PrintProgramTest, APdfCutByTheFileSizeLimitIsNeverSent) {
  const std::string before = inputs();
  EXPECT_EQ(run({}, letters(3), /*fileSizeLimit=*/4096), 1);
  EXPECT_NE(err_.find("cannot write the print job's PDF"), std::string::npos) << err_;
  EXPECT_EQ(scheduler_.jobIds(), std::vector<int>{});
  EXPECT_EQ(testing::folderEntries(work()),
            (std::vector<std::string>{"QORPRINT.INI", "TumoTerm.ini", "qorprint.tmp"}));
  EXPECT_EQ(inputs(), before);
}

// Another account that may write the work folder swaps qorprint-job.pdf for a link to a file
// only root may read, again and again while the run goes: the job, reopened by that name to be
// printed, used to be that file. The job's file has no name now and is printed through the
// descriptor the run wrote it with.
TEST_F(PrintProgramTest, TheJobIsPrintedFromTheRunsOwnFileNeverByName) {
  const std::string secret = folder_.path() + "secret.pdf";
  writeFile(secret, "%PDF-1.4 secret of root\n");
  ::chmod(secret.c_str(), 0600);
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    const std::string link = work() + ".swap";
    while (!stop) {
      ::symlink(secret.c_str(), link.c_str());
      ::rename(link.c_str(), (work() + "qorprint-job.pdf").c_str());
    }
  });
  const int status = run({}, letters(3));
  stop = true;
  swapper.join();
  ASSERT_EQ(status, 0) << err_;
  ASSERT_EQ(scheduler_.jobIds(), std::vector<int>{1});
  EXPECT_EQ(scheduler_.jobDocument(1).find("secret of root"), std::string::npos);
  EXPECT_EQ(jobPages(1), 4);
  EXPECT_EQ(readFile(secret), "%PDF-1.4 secret of root\n");
}

TEST_F(PrintProgramTest, ARunKilledHalfwayHasPrintedNothing) {
  // A spool long enough that the run is still rendering when the job's file appears.
  std::vector<std::string> lines = {"DEVICEL1"};
  for (int i = 0; i < 20000; ++i) {
    lines.push_back("PAGE 20 ");
    lines.push_back(" 5 ,Plana " + std::to_string(i) + ", 1 ");
  }
  writeFile(work() + "qorprint.tmp", testing::spoolFile(lines));
  const std::string before = inputs();
  Child child({}, environment(), folder_.path() + "qorprint.err");
  // Waits for the job's file to be begun (an event, not a time), then kills the run.
  while (!anUnnamedFileIsOpenIn(work()) && !child.ended()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(child.ended()) << child.err();
  // The kill comes while the job's PDF is being written (its unnamed file open, no job sent
  // yet): else the run had got past rendering, and what follows would prove nothing.
  const bool rendering = scheduler_.jobIds().empty();
  child.kill();
  EXPECT_EQ(child.wait(), 128 + SIGKILL);
  ASSERT_TRUE(rendering) << "the kill came after the rendering";
  // The job's file had no name: nothing of it is left.
  EXPECT_EQ(testing::folderEntries(work()),
            (std::vector<std::string>{"QORPRINT.INI", "TumoTerm.ini", "qorprint.tmp"}));
  EXPECT_EQ(scheduler_.jobIds(), std::vector<int>{});
  EXPECT_EQ(inputs(), before);

  // The next run prints the whole spool once.
  ASSERT_EQ(run(), 0) << err_;
  ASSERT_EQ(scheduler_.jobIds(), std::vector<int>{1}) << err_;
  EXPECT_EQ(jobPages(1), 20000);
  // Written on several threads as consecutive documents of the one job, each part whole.
  for (int d = 1; d <= 4; ++d) {
    writeFile(folder_.path() + "part.pdf", scheduler_.jobDocument(1, d));
    EXPECT_EQ(pdfPages(folder_.path() + "part.pdf"), d < 4 ? 5040 : 20000 - 3 * 5040) << d;
    const std::string first = commandOutput(std::string(QOR_PDFTOTEXT) + " -l 1 " +
                                            folder_.path() + "part.pdf - 2>/dev/null");
    EXPECT_NE(first.find("Plana " + std::to_string((d - 1) * 5040) + "\n"), std::string::npos)
        << d << ": " << first;
  }
  EXPECT_EQ(scheduler_.jobDocument(1, 5), "");
  // No part is left behind (the killed run's temporary file is, as a kill leaves it).
  for (const std::string& entry : testing::folderEntries(work())) {
    EXPECT_NE(entry.rfind("qorprint-job", 0), 0u) << entry;
  }
}

TEST_F(PrintProgramTest, ArchivesEveryDocumentOnceAndRefusesPathsOutsideTheArchive) {
  std::vector<std::string> lines = spoolLines();
  lines.push_back("SEND ," + rootSystem() + "DOCUMENT\\..\\Tumo,Fora");
  lines.push_back("PAGE 20 ");
  lines.push_back(" 5 ,Fora de l'arxiu, 1 ");
  writeFile(work() + "qorprint.tmp", testing::spoolFile(lines));
  setProfile("[Opcions]\r\nCorreu=N\r\n[Impressores]\r\nL1=test\r\n[Arxiu]\r\nDesa=S\r\n");
  EXPECT_EQ(run({}, letters(4)), 1);
  EXPECT_NE(err_.find("qorprint.tmp:21: error: the archive path"), std::string::npos) << err_;
  EXPECT_NE(err_.find("archived 3 document(s)"), std::string::npos) << err_;
  EXPECT_FALSE(fileIsThere(root() + "Tumo.pdf"));

  // A record without DES0 names the root folder alone: nothing to archive, and no problem.
  std::vector<std::string> unreferenced = spoolLines();
  unreferenced.push_back("SEND ," + rootSystem() + ",Sense referencia");
  unreferenced.push_back("PAGE 20 ");
  unreferenced.push_back(" 5 ,Sense arxiu, 1 ");
  writeFile(work() + "qorprint.tmp", testing::spoolFile(unreferenced));
  for (const char* name : {"0001", "0002", "0003"})
    removeFile(root() + "DOCUMENT/F26/" + name + ".pdf");
  EXPECT_EQ(run({}, letters(4)), 0) << err_;
  EXPECT_NE(err_.find("archived 3 document(s), 1 without an archive reference"), std::string::npos)
      << err_;
  writeFile(work() + "qorprint.tmp", testing::spoolFile(lines));
  // Every document's PDF holds its own pages.
  struct Expected {
    const char* name;
    int pages;
    const char* words;
  } expected[] = {{"0001", 1, "Anna"}, {"0002", 2, "Segona plana"}, {"0003", 1, "Rosa"}};
  std::map<std::string, std::string> stored;
  for (const Expected& e : expected) {
    const std::string path = root() + "DOCUMENT/F26/" + e.name + ".pdf";
    stored[path] = readFile(path);
    EXPECT_EQ(pdfPages(path), e.pages) << path;
    std::string text = commandOutput(std::string(QOR_PDFTOTEXT) + " " + path + " -");
    EXPECT_NE(text.find(e.words), std::string::npos) << text;
  }
  EXPECT_EQ(jobPages(1), 5);

  // Archived documents stay as they were: a second run says so and changes none.
  EXPECT_EQ(run({}, letters(4)), 1);
  EXPECT_NE(err_.find("exists already"), std::string::npos) << err_;
  for (const auto& [path, bytes] : stored) EXPECT_EQ(readFile(path), bytes) << path;
}

TEST_F(PrintProgramTest, TheDevicePIsTheScreen) {
  writeFile(work() + "qorprint.tmp",
            testing::spoolFile({"DEVICEP", "PAGE 4 ", " 1 ,A la pantalla, 1 "}));
  ASSERT_EQ(run({}, letters(1)), 0) << err_;
  EXPECT_EQ(scheduler_.jobIds(), std::vector<int>{});
  EXPECT_EQ(readFile(work() + "preview/qorprint.pdf").substr(0, 5), "%PDF-");
  EXPECT_NE(readFile(work() + "preview/qorprint.txt").find("A la pantalla"), std::string::npos);
  EXPECT_NE(err_.find("device P, the screen: qorpreview: 1 page(s)"), std::string::npos) << err_;
}

// The job and the archive are laid on the device's paper by one layout: the same word at the
// same place on the same paper in both.
TEST_F(PrintProgramTest, TheJobAndTheArchiveShareTheDevicesPageSetup) {
  setProfile("[Opcions]\r\nCorreu=N\r\n[Impressores]\r\nL1=test\r\n[Arxiu]\r\nDesa=S\r\n"
             "[Pagina L1]\r\nPaper=Letter\r\nCPI=10\r\nOrigen=20 10\r\nDesplacament=1,5 0\r\n");
  ASSERT_EQ(run({}, letters(3)), 0) << err_;
  writeFile(folder_.path() + "job.pdf", scheduler_.jobDocument(1));
  for (const std::string& pdf : {folder_.path() + "job.pdf", root() + "DOCUMENT/F26/0001.pdf"}) {
    const std::string bbox = commandOutput(std::string(QOR_PDFTOTEXT) + " -bbox " + pdf + " -");
    EXPECT_NE(bbox.find("<page width=\"612.000000\" height=\"792.000000\">"), std::string::npos)
        << pdf;
    const size_t at = bbox.find(">Benvolguda</word>");
    ASSERT_NE(at, std::string::npos) << bbox;
    const size_t tag = bbox.rfind("xMin=\"", at);
    // Column 5 at 10 characters an inch from 20 mm, moved 1.5 mm.
    EXPECT_NEAR(std::atof(bbox.c_str() + tag + 6), (20 + 4 * 2.54 + 1.5) * 72 / 25.4, 0.5) << pdf;
  }
}

// A label run's sheets print on the stock the device names, each label inside its label.
TEST_F(PrintProgramTest, LabelSheetsPrintOnTheDevicesStock) {
  setProfile("[Opcions]\r\nCorreu=N\r\n[Impressores]\r\nL1=test\r\n"
             "[Pagina L1]\r\nEtiquetes=Letter-3x10\r\n");
  writeFile(work() + "QorMerge.ini",
            "[MailMerge]\r\nOpcio=E\r\nPagFil=10\r\nPagCol=3\r\nEtiLin=5\r\nEtiCar=30\r\n"
            "MarSup=0\r\nMarEsq=0\r\n");
  // Row 2, column 2 of the sheet.
  writeFile(work() + "qorprint.tmp",
            testing::spoolFile({"DEVICEL1", "PAGE 50 ", "*@e", " 0 ,, 5 ", " 31 ,Segona, 1 "}));
  ASSERT_EQ(run({}, "run=labels spool=whole correu=written records=1 letters=0 labels=1 mail=0"),
            0)
      << err_;
  ASSERT_EQ(scheduler_.jobIds(), std::vector<int>{1});
  writeFile(folder_.path() + "job.pdf", scheduler_.jobDocument(1));
  const std::string bbox =
      commandOutput(std::string(QOR_PDFTOTEXT) + " -bbox " + folder_.path() + "job.pdf -");
  EXPECT_NE(bbox.find("<page width=\"612.000000\" height=\"792.000000\">"), std::string::npos)
      << bbox;
  // 2 5/8 x 1 inch labels from 3/16 inch left and half an inch down, 2 3/4 inch and 1 inch
  // apart, text 2 mm in: the word starts at 3/16 + 2 3/4 inch + 2 mm, 1 1/2 inch + 2 mm down.
  const size_t at = bbox.find(">Segona</word>");
  ASSERT_NE(at, std::string::npos) << bbox;
  const std::string tag = bbox.substr(bbox.rfind("<word ", at), at - bbox.rfind("<word ", at));
  const double xMin = std::atof(tag.c_str() + tag.find("xMin=\"") + 6);
  const double yMin = std::atof(tag.c_str() + tag.find("yMin=\"") + 6);
  EXPECT_NEAR(xMin, (0.1875 + 2.75) * 72 + 2 * 72 / 25.4, 0.5) << tag;
  EXPECT_GE(yMin, 1.5 * 72 + 2 * 72 / 25.4 - 0.5) << tag;
  EXPECT_LE(yMin, 1.5 * 72 + 2 * 72 / 25.4 + 0.1 * 72) << tag;
}

// qorprint --calibrate prints the device's calibration page on its queue, and for the screen
// writes it into the preview folder.
TEST_F(PrintProgramTest, CalibratesADeviceOnItsQueueOrTheScreen) {
  setProfile("[Opcions]\r\nCorreu=N\r\n[Impressores]\r\nL1=test\r\n"
             "[Pagina L1]\r\nEtiquetes=A4-3x8\r\nDesplacament=1 -0,5\r\n");
  const std::string before = inputs();
  ASSERT_EQ(run({"--calibrate"}), 0) << err_;
  ASSERT_EQ(scheduler_.jobIds(), std::vector<int>{1});
  EXPECT_EQ(testing::ippTextAttribute(scheduler_.jobControl(1), "job-name"),
            "qorprint: calibration page of L1");
  const std::string text = jobText(1);
  for (const char* words : {"qorprint calibration page, device L1", "Desplacament=1 -0.5",
                            "Label stock A4-3x8: 3 x 8 labels of 70 x 37.125 mm"}) {
    EXPECT_NE(text.find(words), std::string::npos) << words << " in\n" << text;
  }
  EXPECT_EQ(err_.rfind("qorprint: printed the calibration page of device L1 on test, job 1\n", 0),
            0u)
      << err_;
  EXPECT_EQ(inputs(), before);
  EXPECT_FALSE(fileIsThere(work() + "qorprint-calibratge.pdf"));

  ASSERT_EQ(run({"--calibrate", "P"}), 0) << err_;
  EXPECT_EQ(scheduler_.jobIds(), std::vector<int>{1});
  EXPECT_EQ(readFile(work() + "preview/calibratge.pdf").substr(0, 5), "%PDF-");

  setProfile("[Impressores]\r\nL1=test\r\n[Pagina L1]\r\nEtiquetes=Cap\r\n");
  EXPECT_EQ(run({"--calibrate", "L1"}), 1);
  EXPECT_NE(err_.find("QORPRINT.INI:4: error: no label stock is named \"Cap\""),
            std::string::npos)
      << err_;
}

TEST_F(PrintProgramTest, ADryRunWritesTheMessagesAndPrintsWhatIsNotMailed) {
  setProfile(
      "[Opcions]\r\nCorreu=S\r\n[Impressores]\r\nL1=test\r\n"
      "[Correu]\r\nRemitent=Oficina <oficina@exemple.cat>\r\nText=Adjunta, la factura.\r\n");
  EXPECT_EQ(run({}, letters(3)), 1);
  // The second document's address is none: it is printed with the third, the first is mailed.
  EXPECT_NE(err_.find("qorprint.tmp:8: error: \"no \xc3\xa9s adre\xc3\xa7"
                      "a\" is not a plausible"),
            std::string::npos)
      << err_;
  EXPECT_NE(err_.find("printed 3 page(s) on test, job 1"), std::string::npos) << err_;
  EXPECT_NE(err_.find("0 pending, 1 written in a dry run"), std::string::npos) << err_;
  EXPECT_EQ(jobPages(1), 3);
  EXPECT_EQ(jobText(1).find("Anna"), std::string::npos);
  std::vector<std::string> dry = testing::folderEntries(work() + "correu/proves");
  ASSERT_EQ(dry.size(), 1u);
  const std::string message = readFile(work() + "correu/proves/" + dry[0]);
  EXPECT_NE(message.find("To: anna@exemple.cat"), std::string::npos) << message;
  EXPECT_NE(message.find("0001.pdf"), std::string::npos);

  // Without a sender nothing is done, and the run says which key to set.
  setProfile("[Opcions]\r\nCorreu=S\r\n[Impressores]\r\nL1=test\r\n");
  EXPECT_EQ(run({}, letters(3)), 1);
  EXPECT_NE(err_.find("set Remitent in [Correu]"), std::string::npos) << err_;
  EXPECT_NE(err_.find("nothing printed or mailed"), std::string::npos) << err_;
  EXPECT_EQ(scheduler_.jobIds(), std::vector<int>{1});
}

// Five letters to mail and one to print, against a real SMTP server on 127.0.0.1.
class PrintProgramMailTest : public PrintProgramTest {
 protected:
  void SetUp() override {
    PrintProgramTest::SetUp();
    std::vector<std::string> lines = mailedLetters(5, nullptr);
    lines.push_back("SEND ," + rootSystem() + "DOCUMENT\\C\\6,Carta 6");
    lines.push_back("PAGE 20 ");
    lines.push_back(" 5 ,Carta en paper, 1 ");
    writeFile(work() + "qorprint.tmp", testing::spoolFile(lines));
  }
  // The spool lines of `count` one-page letters, each to clientN@exemple.cat and archived as
  // DOCUMENT\C\N; `once`, when given, gets each address with the count 1.
  std::vector<std::string> mailedLetters(int count, std::map<std::string, int>* once) const {
    std::vector<std::string> lines = {"DEVICEL1"};
    for (int i = 1; i <= count; ++i) {
      const std::string to = "client" + std::to_string(i) + "@exemple.cat";
      lines.push_back("SEND" + to + "," + rootSystem() + "DOCUMENT\\C\\" + std::to_string(i) +
                      ",Carta " + std::to_string(i));
      lines.push_back("PAGE 20 ");
      lines.push_back(" 5 ,Carta per al client " + std::to_string(i) + ", 1 ");
      if (once != nullptr) (*once)[to] = 1;
    }
    return lines;
  }
  // A letter on paper of `pages` pages, with no address.
  std::vector<std::string> paperLetter(int pages) const {
    std::vector<std::string> lines = {"SEND ," + rootSystem() + "DOCUMENT\\C\\paper,Carta en paper"};
    for (int page = 1; page <= pages; ++page) {
      lines.push_back("PAGE 20 ");
      lines.push_back(" 5 ,Carta en paper " + std::to_string(page) + ", 1 ");
    }
    return lines;
  }
  void useServer(const std::string& url) {
    setProfile("[Opcions]\r\nCorreu=S\r\n[Impressores]\r\nL1=test\r\n[Correu]\r\nServidor=" + url +
               "\r\nRemitent=oficina@exemple.cat\r\nText=Bon dia.\r\nConnexions=2\r\n");
  }
  // How often the server got each client's message.
  static std::map<std::string, int> receivedCounts(const testing::SmtpServer& server) {
    std::map<std::string, int> counts;
    for (const std::string& message : server.received()) {
      size_t to = message.find("\nTo: ");
      if (to != std::string::npos)
        ++counts[message.substr(to + 5, message.find('\r', to) - to - 5)];
    }
    return counts;
  }
  std::map<std::string, int> everyClientOnce() const {
    std::map<std::string, int> all;
    for (int i = 1; i <= 5; ++i) all["client" + std::to_string(i) + "@exemple.cat"] = 1;
    return all;
  }

  testing::SmtpServer server_{QOR_SMTP_TEST_SERVER, folder_.path()};
};

TEST_F(PrintProgramMailTest, MailsTheLettersWithAnAddressAndPrintsTheRest) {
  ASSERT_TRUE(server_.start());
  useServer(server_.url());
  const std::string before = inputs();
  ASSERT_EQ(run({}, letters(6)), 0) << err_;
  EXPECT_NE(err_.find("mail: 5 sent, 0 refused, 0 pending"), std::string::npos) << err_;
  EXPECT_NE(err_.find("printed 1 page(s) on test, job 1"), std::string::npos) << err_;
  EXPECT_EQ(receivedCounts(server_), everyClientOnce());
  EXPECT_NE(jobText(1).find("Carta en paper"), std::string::npos);
  // The job's name counts what it holds: the letter printed, not the six merged.
  EXPECT_EQ(testing::ippTextAttribute(scheduler_.jobControl(1), "job-name"),
            "qorprint: letters, 1 letter on 1 page");
  EXPECT_EQ(testing::folderEntries(work() + "correu/enviats").size(), 5u);
  EXPECT_EQ(inputs(), before);
  // Nothing is left to send again.
  EXPECT_EQ(run({"--resend"}), 0) << err_;
  EXPECT_NE(err_.find("mail: 0 sent"), std::string::npos) << err_;
  EXPECT_EQ(receivedCounts(server_), everyClientOnce());
  EXPECT_EQ(scheduler_.jobIds(), std::vector<int>{1});
}

// With SIGXFSZ and SIGPIPE at their default action the program used to die of them (exit 153,
// or 141 with the report in a closed pipe) with its files left behind. A job's PDF cut by the
// file-size limit is now reported, and the run's messages are taken back out of the outbox; a
// report nobody reads any more ends no run.
TEST_F(PrintProgramMailTest, AFailedWriteIsReportedAndWithdrawsTheRunsMessages) {
  ASSERT_TRUE(server_.start());
  setProfile("[Opcions]\r\nCorreu=S\r\n[Impressores]\r\nL1=test\r\n[Correu]\r\nServidor=" +
             server_.url() +
             "\r\nRemitent=oficina@exemple.cat\r\nText=Bon dia.\r\nImprimir=S\r\n");
  // The paper letter grows to 300 pages: room for each one-page message, not for the job.
  std::string spool = readFile(work() + "qorprint.tmp");
  for (int i = 0; i < 299; ++i) spool += "PAGE 20 \r\n 5 ,Plana " + std::to_string(i) + ", 1 \r\n";
  writeFile(work() + "qorprint.tmp", spool);
  EXPECT_EQ(run({}, letters(6), /*fileSizeLimit=*/65536), 1);
  EXPECT_NE(err_.find("cannot write the print job's PDF"), std::string::npos) << err_;
  EXPECT_EQ(err_.find("cannot be written into the outbox"), std::string::npos) << err_;
  EXPECT_EQ(scheduler_.jobIds(), std::vector<int>{});
  EXPECT_TRUE(server_.received().empty());
  EXPECT_EQ(testing::folderEntries(work() + "correu/pendents"), std::vector<std::string>{});
  EXPECT_FALSE(fileIsThere(work() + "qorprint-job.pdf"));

  EXPECT_EQ(run({}, letters(6), 0, /*closedErrorPipe=*/true), 0);
  EXPECT_EQ(scheduler_.jobIds(), std::vector<int>{1});
  EXPECT_EQ(receivedCounts(server_), everyClientOnce());
  EXPECT_FALSE(fileIsThere(work() + "qorprint-job.pdf"));
}

TEST_F(PrintProgramMailTest, WhatAServerDidNotTakeWaitsForResendAndGoesOnce) {
  struct Case {
    const char* name;
    int dropAfter;  // -1: no server at all
  } cases[] = {
      {"no server at all", -1},
      {"a server that drops the connection after two", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempFolder store;
    testing::SmtpServer server(QOR_SMTP_TEST_SERVER, store.path());
    testing::SmtpServerOptions options;
    options.dropAfter = c.dropAfter;
    if (c.dropAfter >= 0) {
      ASSERT_TRUE(server.start(options));
    }
    useServer(c.dropAfter >= 0 ? server.url()
                               : "smtp://127.0.0.1:" + std::to_string(testing::unusedPort()));
    std::filesystem::remove_all(work() + "correu");
    const std::string before = inputs();
    EXPECT_EQ(run({}, letters(6)), 1);
    EXPECT_NE(err_.find("run qorprint --resend"), std::string::npos) << err_;
    EXPECT_EQ(inputs(), before);
    for (const auto& [to, count] : receivedCounts(server)) EXPECT_EQ(count, 1) << to;

    // Started again normally, the server gets exactly the rest from --resend.
    server.stop();
    ASSERT_TRUE(server.start());
    useServer(server.url());
    EXPECT_EQ(run({"--resend"}), 0) << err_;
    EXPECT_EQ(receivedCounts(server), everyClientOnce());
    EXPECT_EQ(testing::folderEntries(work() + "correu/pendents"), std::vector<std::string>{});
  }
}

TEST_F(PrintProgramMailTest, ARefusedRecipientIsReportedAndAnUnwritableOutboxStopsTheRun) {
  testing::SmtpServerOptions options;
  options.refusedRecipients = {"client3@exemple.cat"};
  ASSERT_TRUE(server_.start(options));
  useServer(server_.url());
  EXPECT_EQ(run({}, letters(6)), 1);
  EXPECT_NE(err_.find("mail: 4 sent, 1 refused, 0 pending"), std::string::npos) << err_;
  EXPECT_NE(err_.find("correu/rebutjats"), std::string::npos) << err_;
  EXPECT_EQ(testing::folderEntries(work() + "correu/rebutjats").size(), 2u);  // with the reply

  // An outbox that cannot be made: nothing is printed or mailed.
  std::filesystem::remove_all(work() + "correu");
  writeFile(work() + "correu", "not a folder");
  const std::string before = inputs();
  EXPECT_EQ(run({}, letters(6)), 1);
  EXPECT_NE(err_.find("nothing printed or mailed"), std::string::npos) << err_;
  EXPECT_EQ(scheduler_.jobIds(), std::vector<int>{1});
  EXPECT_EQ(inputs(), before);
}

// The spool as a new merge run leaves it: the same letters in a new file put in its place.
// A copy of the spool in place of it: a new file (another inode, another time) of the same
// bytes, or with `blankAfterText`, of the same pages, each text ending in a blank.
void writeNewSpool(const std::string& work, bool blankAfterText = false) {
  std::string bytes = readFile(work + "qorprint.tmp");
  for (size_t at = 0; blankAfterText && (at = bytes.find(", 1 \r\n", at)) != std::string::npos;
       at += 7) {
    bytes.insert(at, " ");
  }
  writeFile(work + "qorprint.new", bytes);
  ASSERT_EQ(::rename((work + "qorprint.new").c_str(), (work + "qorprint.tmp").c_str()), 0);
}

// Whatever an earlier run of the same spool did with its messages, running qorprint on that
// spool again sends none of them a second time; a new merge run is a new mailing.
TEST_F(PrintProgramMailTest, RunningAgainOnTheSameSpoolSendsNoMessageTwice) {
  // The first run finds no server: its messages wait in the outbox.
  useServer("smtp://127.0.0.1:" + std::to_string(testing::unusedPort()));
  EXPECT_EQ(run({}, letters(6)), 1);
  EXPECT_EQ(testing::folderEntries(work() + "correu/pendents").size(), 5u);

  ASSERT_TRUE(server_.start());
  useServer(server_.url());
  const std::string before = inputs();
  for (int again = 0; again < 2; ++again) {
    SCOPED_TRACE(again);
    ASSERT_EQ(run({}, letters(6)), 0) << err_;
    EXPECT_NE(err_.find("5 message(s) were already in the outbox from an earlier run of this "
                        "spool"),
              std::string::npos)
        << err_;
    EXPECT_NE(err_.find(again == 0 ? "mail: 5 sent" : "mail: 0 sent"), std::string::npos) << err_;
    EXPECT_EQ(receivedCounts(server_), everyClientOnce());
    EXPECT_EQ(testing::folderEntries(work() + "correu/enviats").size(), 5u);
  }
  EXPECT_EQ(inputs(), before);

  // The messages are the spool's bytes': a touch of the spool, or a copy of it (as a copy of the
  // whole work folder makes), used to give every message a new name and mail it again.
  const timespec later[2] = {{0, UTIME_NOW}, {::time(nullptr) + 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (work() + "qorprint.tmp").c_str(), later, 0), 0);
  ASSERT_EQ(run({}, letters(6)), 0) << err_;
  writeNewSpool(work());
  ASSERT_EQ(run({}, letters(6)), 0) << err_;
  EXPECT_NE(err_.find("5 message(s) were already in the outbox"), std::string::npos) << err_;
  EXPECT_NE(err_.find("mail: 0 sent, 0 refused, 0 pending\n"), std::string::npos) << err_;
  EXPECT_EQ(receivedCounts(server_), everyClientOnce());
  EXPECT_EQ(testing::folderEntries(work() + "correu/enviats").size(), 5u);

  // A new merge run of the same letters (the bytes differ, the pages are the same) is a new
  // mailing, and its dry run's test messages do not stand in for the real ones; but its
  // recipients had the same pages already, so the record of what was sent keeps them back as
  // repeats, said in one line, until asked for.
  writeNewSpool(work(), /*blankAfterText=*/true);
  setProfile(
      "[Opcions]\r\nCorreu=S\r\n[Impressores]\r\nL1=test\r\n[Correu]\r\n"
      "Remitent=oficina@exemple.cat\r\nText=Bon dia.\r\n");
  run({}, letters(6));
  EXPECT_EQ(testing::folderEntries(work() + "correu/proves").size(), 5u) << err_;
  useServer(server_.url());
  ASSERT_EQ(run({}, letters(6)), 0) << err_;
  EXPECT_EQ(err_.find("already in the outbox"), std::string::npos) << err_;
  EXPECT_NE(err_.find("mail: 0 sent, 0 refused, 0 pending, 5 repeated"), std::string::npos)
      << err_;
  EXPECT_NE(err_.find("5 message(s) not sent: their recipients had the same pages already"),
            std::string::npos)
      << err_;
  EXPECT_EQ(receivedCounts(server_), everyClientOnce());
  ASSERT_EQ(run({"--resend", "--again"}), 0) << err_;
  EXPECT_NE(err_.find("released 5 repeated message(s) from correu/repeticions"),
            std::string::npos)
      << err_;
  std::map<std::string, int> twice = everyClientOnce();
  for (auto& [to, count] : twice) count = 2;
  EXPECT_EQ(receivedCounts(server_), twice);
  EXPECT_EQ(testing::folderEntries(work() + "correu/enviats").size(), 10u);
}

// A run killed while it adds its messages, then a plain run of the same spool: each message
// reaches the server once.
TEST_F(PrintProgramMailTest, ARunKilledWhileAddingThenRunAgainSendsEachOnce) {
  std::map<std::string, int> once;
  std::vector<std::string> lines = mailedLetters(300, &once);
  // A letter on paper long enough that the kill comes before its job is printed, so before the
  // mail begins.
  for (const std::string& line : paperLetter(6000)) lines.push_back(line);
  writeFile(work() + "qorprint.tmp", testing::spoolFile(lines));
  ASSERT_TRUE(server_.start());
  useServer(server_.url());
  std::map<std::string, std::string> env = environment();
  env[kRunOutcomeVariable] = letters(301);
  Child child({}, env, folder_.path() + "qorprint.err");
  // Waits for the first message to be in the outbox (an event, not a time), then kills the run.
  auto messagesAdded = [&] {
    for (const std::string& name : testing::folderEntries(work() + "correu/pendents")) {
      if (name[0] != '.') return true;
    }
    return false;
  };
  while (!messagesAdded() && !child.ended()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  child.kill();
  child.wait();

  ASSERT_EQ(run({}, letters(301)), 0) << err_;
  EXPECT_EQ(receivedCounts(server_), once);
  EXPECT_EQ(testing::folderEntries(work() + "correu/enviats").size(), 300u);
  // The killed run's half-written temporary files may stay behind; no message does.
  EXPECT_FALSE(messagesAdded());
}

// Runs of the same mailing killed at random moments, each followed by another, then one left to
// end: no message reaches the server twice, and each reaches it once unless a kill came after its
// last bytes and before the server's answer was recorded, when it waits in per-confirmar/ for a
// person (it may have arrived, at most once).
TEST_F(PrintProgramMailTest, RunsKilledAtRandomMomentsSendEachMessageOnce) {
  constexpr int kLetters = 200;
  std::vector<std::string> lines = {"DEVICEL1"};
  for (int i = 1; i <= kLetters; ++i) {
    lines.push_back("SENDclient" + std::to_string(i) + "@exemple.cat," + rootSystem() +
                    "DOCUMENT\\C\\" + std::to_string(i) + ",Carta " + std::to_string(i));
    lines.push_back("PAGE 20 ");
    lines.push_back(" 5 ,Carta per al client " + std::to_string(i) + ", 1 ");
  }
  writeFile(work() + "qorprint.tmp", testing::spoolFile(lines));
  ASSERT_TRUE(server_.start());
  useServer(server_.url());
  std::map<std::string, std::string> env = environment();
  env[kRunOutcomeVariable] = letters(kLetters);
  std::mt19937 random(20261220);  // the same waits in every run of the test
  std::uniform_int_distribution<int> moment(10, 200);  // milliseconds: within a run
  int cut = 0;  // runs the kill came to before their end
  for (int kill = 0; kill < 8; ++kill) {
    Child child({}, env, folder_.path() + "qorprint.err");
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(moment(random));
    while (std::chrono::steady_clock::now() < until && !child.ended()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    cut += child.ended() ? 0 : 1;
    child.kill();
    child.wait();
  }
  EXPECT_GT(cut, 0);
  run({}, letters(kLetters));
  std::map<std::string, int> counts = receivedCounts(server_);
  size_t unconfirmed = 0;
  for (const std::string& name : testing::folderEntries(work() + "correu/per-confirmar")) {
    unconfirmed += name[0] != '.' ? 1 : 0;
  }
  size_t sent = 0;
  for (const std::string& name : testing::folderEntries(work() + "correu/enviats")) {
    sent += name[0] != '.' ? 1 : 0;
  }
  int arrived = 0;
  for (const auto& [to, n] : counts) {
    EXPECT_EQ(n, 1) << to << " had it " << n << " times";
    arrived += n;
  }
  EXPECT_EQ(sent + unconfirmed, static_cast<size_t>(kLetters)) << err_;
  EXPECT_GE(arrived, static_cast<int>(sent));
  EXPECT_LE(arrived, kLetters);
}

// Whatever ends the run's process (here an abort, as cairo's assertions end it) is not the end of
// the run: it ends with its report, the messages it wrote taken back out of the outbox, as
// nothing was printed, and no unfinished file left; run again, it sends each message once.
TEST_F(PrintProgramMailTest, ARunThatAbortsEndsWithItsReportAndLeavesNothingBehind) {
  std::map<std::string, int> once;
  std::vector<std::string> lines = mailedLetters(2000, &once);
  // A letter on paper long enough that its job is printed long after the first message is
  // written: the abort comes before it.
  for (const std::string& line : paperLetter(6000)) lines.push_back(line);
  writeFile(work() + "qorprint.tmp", testing::spoolFile(lines));
  ASSERT_TRUE(server_.start());
  useServer(server_.url());
  writeFile(work() + "QORPRINT.INI", readFile(work() + "QORPRINT.INI") + "[Arxiu]\r\nDesa=S\r\n");
  std::map<std::string, std::string> env = environment();
  env[kRunOutcomeVariable] = letters(2000);
  auto messages = [&](const std::string& folder) {
    int count = 0;
    for (const std::string& name : testing::folderEntries(work() + "correu/" + folder)) {
      count += name[0] != '.' ? 1 : 0;
    }
    return count;
  };
  Child child({}, env, folder_.path() + "qorprint.err");
  // Waits for the first message to be in the outbox (an event, not a time), then aborts the run.
  while (messages("pendents") == 0 && !child.ended()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  child.signalRun(SIGABRT);
  EXPECT_EQ(child.wait(), 1);
  const std::string err = child.err();
  EXPECT_NE(err.find("qorprint: error: the run stopped early, ended by signal 6"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("run qorprint again"), std::string::npos) << err;
  EXPECT_EQ(messages("pendents"), 0);
  EXPECT_EQ(scheduler_.jobIds(), std::vector<int>{});
  EXPECT_TRUE(server_.received().empty());
  // No file is left half-written anywhere the run writes.
  std::vector<std::string> folders = {work(), work() + "correu/pendents/", root() + "DOCUMENT/C/"};
  for (const std::string& folder : folders) {
    for (const std::string& name : testing::folderEntries(folder)) {
      EXPECT_FALSE(name[0] == '.' && name.compare(name.size() - 4, 4, ".tmp") == 0)
          << folder << name;
      EXPECT_NE(name, "qorprint-job.pdf") << folder;
    }
  }

  // The documents archived before the abort stay archived; the rest of the run is done once.
  ASSERT_EQ(run({}, letters(2000)), 1) << err_;
  EXPECT_NE(err_.find("exists already"), std::string::npos) << err_;
  EXPECT_EQ(receivedCounts(server_), once);
  EXPECT_EQ(scheduler_.jobIds(), std::vector<int>{1});
}

// The mail begins once the job is printed, while the rest of the messages are still written. A
// run that ends then says so; run again, it does not print the job a second time, writes the
// messages it had not written and sends each message once.
TEST_F(PrintProgramMailTest, ARunThatAbortsWhileItMailsIsFinishedByTheNextWithoutPrintingAgain) {
  std::vector<std::string> lines = mailedLetters(2000, nullptr);
  const std::vector<std::string> paper = paperLetter(1);
  lines.insert(lines.begin() + 1, paper.begin(), paper.end());
  writeFile(work() + "qorprint.tmp", testing::spoolFile(lines));
  ASSERT_TRUE(server_.start());
  useServer(server_.url());
  // One worker writes the messages, so the first is sent long before the last is written.
  writeFile(work() + "QORPRINT.INI", readFile(work() + "QORPRINT.INI") + "Treballadors=1\r\n");
  std::map<std::string, std::string> env = environment();
  env[kRunOutcomeVariable] = letters(2001);
  Child child({}, env, folder_.path() + "qorprint.err");
  while (testing::folderEntries(work() + "correu/enviats").size() < 3 && !child.ended()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  child.signalRun(SIGABRT);
  EXPECT_EQ(child.wait(), 1);
  EXPECT_NE(child.err().find("qorprint: error: the run stopped while it was mailing, ended by "
                             "signal 6"),
            std::string::npos)
      << child.err();
  EXPECT_NE(child.err().find("run qorprint again: it writes and mails the messages not written "
                             "yet, and does not print the job again"),
            std::string::npos)
      << child.err();
  EXPECT_EQ(scheduler_.jobIds(), std::vector<int>{1});

  run({}, letters(2001));
  EXPECT_NE(err_.find("the print job of this spool was printed by an earlier run"),
            std::string::npos)
      << err_;
  EXPECT_EQ(scheduler_.jobIds(), std::vector<int>{1});
  size_t sent = 0, unconfirmed = 0;
  for (const std::string& name : testing::folderEntries(work() + "correu/enviats")) {
    sent += name[0] != '.' ? 1 : 0;
  }
  for (const std::string& name : testing::folderEntries(work() + "correu/per-confirmar")) {
    unconfirmed += name[0] != '.' ? 1 : 0;
  }
  EXPECT_EQ(sent + unconfirmed, 2000u) << err_;
  for (const auto& [to, n] : receivedCounts(server_)) EXPECT_EQ(n, 1) << to;
  EXPECT_GE(server_.received().size(), sent);
  EXPECT_FALSE(std::filesystem::exists(work() + "correu/.feina-impresa"));
}

TEST(PrintProgramArgumentsTest, HelpVersionAndUnknownArguments) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out, err;
  } cases[] = {
      {{"--help"}, 0,
       "usage: qorprint [--resend [--held] [--again] [--to ADDRESS MESSAGE] | --print MESSAGE...",
       ""},
      {{"--resend", "--calibrate"}, 1, "",
       "qorprint: error: --resend and --calibrate are two runs: give one\n"},
      {{"--version"}, 0, "qorprint " QOR_VERSION "\n", ""},
      {{"-x"}, 1, "", "qorprint: error: unknown argument \"-x\": see qorprint --help\n"},
      {{"--held"}, 1, "",
       "qorprint: error: --held, --again and --to go with --resend: see qorprint --help\n"},
      {{"--print"}, 1, "",
       "qorprint: error: --print takes the messages to print, and nothing else: see qorprint "
       "--help\n"},
      {{"--resend", "--to", "a@b.cat"}, 1, "",
       "qorprint: error: --to takes an address and one message: see qorprint --help\n"},
  };
  for (const Case& c : cases) {
    std::ostringstream out, err;
    EnvironmentLookup env = [](const std::string&) { return std::string(); };
    EXPECT_EQ(runPrintProgram(c.arguments, env, out, err, false), c.status);
    EXPECT_EQ(out.str().substr(0, c.out.size()), c.out);
    EXPECT_EQ(err.str(), c.err);
  }
}

}  // namespace
}  // namespace qor
