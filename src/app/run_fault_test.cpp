#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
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

  // A print program that notes what it was told in QORMERGE_RUN, what the run left it (signals
  // ignored or blocked, descriptor 7) and whether the work folder was locked while it ran.
  void observingPrinter() {
    writeFile(root.path() + "bin/QORPRINT",
              "#!/bin/sh\n"
              "ulimit -f unlimited\n"
              ": > '" +
                  root.path() +
                  "started'\n"
                  "echo \"$QORMERGE_RUN\" > '" +
                  root.path() +
                  "outcome'\n"
                  "{ while read -r k v; do case $k in SigBlk:|SigIgn:) echo \"$k $v\";; esac\n"
                  "  done < /proc/$$/status\n"
                  "  if ( : <&7 ) 2>/dev/null; then echo 'fd 7 open'; else echo 'fd 7 closed'; fi\n"
                  "  flock -n '" +
                  work() +
                  ".qormerge.lock' true && echo unlocked || echo locked\n"
                  "} > '" +
                  root.path() + "inherited'\n");
    ::chmod((root.path() + "bin/QORPRINT").c_str(), 0755);
  }
  std::string outcome() const { return readFile(root.path() + "outcome"); }

  // Runs the built program after `prepare` set what it inherits; a run that does not end within
  // the deadline is killed, and fails here.
  void runProgram(const std::function<void()>& prepare = nullptr) {
    ::unlink((root.path() + "started").c_str());
    ::unlink((root.path() + "outcome").c_str());
    testing::QorMergeStart start;
    start.currentFolder = root.path();
    start.environment = environment();
    start.prepare = prepare;
    start.deadlineSeconds = 30;
    testing::ProgramRun r = testing::runQorMergeProcess(start);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.standardOutput + r.standardError, "");
    EXPECT_TRUE(fileIsThere(root.path() + "started"));
  }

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

// Whoever may write the work folder may put links where a run writes: the spool, merge.tmp and
// QORPRINT.INI. The run writes the same bytes into regular files of those names, and what the
// links point to is left as it was.
TEST_F(RunFaultTest, LinksInThePlaceOfTheRunsFilesAreReplacedNotFollowed) {
  letterOptions();
  letterData();
  writeFile(templateFile(), "\x7fICAT\r\nHola @NOM\r\n");
  EXPECT_EQ(run(), kCorreuS);
  const std::string spoolBytes = spool();
  const std::string summaryBytes = readFile(work() + "merge.tmp");
  const char* names[] = {"qorprint.tmp", "merge.tmp", "QORPRINT.INI"};
  for (const char* name : names) {
    const std::string victim = root.path() + "private/" + name;
    writeFile(victim, "[Privat]\r\nClau=secreta\r\n");
    ::chmod(victim.c_str(), 0600);
    ::unlink((work() + name).c_str());
    ASSERT_EQ(::symlink(victim.c_str(), (work() + name).c_str()), 0);
  }
  run();
  for (const char* name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(readFile(root.path() + "private/" + name), "[Privat]\r\nClau=secreta\r\n");
    struct stat st;
    ASSERT_EQ(::lstat((work() + name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
  }
  EXPECT_EQ(spool(), spoolBytes);
  EXPECT_EQ(readFile(work() + "merge.tmp"), summaryBytes);
  // The profile writer read the old profile through the link and kept its lines and its bits.
  EXPECT_EQ(readProfileCorreu(), "[Privat]\r\nClau=secreta\r\n[Opcions]\r\nCorreu=S\r\n");
}

// A FIFO in the place of a file that a run reads or writes would block it for ever in open(),
// and /dev/zero as a profile, data source or template would grow its memory without end. Each
// is a file that cannot be opened: the run goes to its end at once, as with a missing file.
TEST_F(RunFaultTest, FifosAndDevicesInThePlaceOfFilesAreFilesThatCannotBeOpened) {
  letterOptions();
  letterData();
  writeFile(templateFile(), "\x7fICAT\r\nHola @NOM\r\n");
  observingPrinter();
  struct Case {
    std::string path;
    bool fifo;  // else a link to /dev/zero
    const char* outcome;
  } cases[] = {
      {work() + "QorMerge.ini", true, "run=none spool=none correu=written"},
      {work() + "QorMerge.ini", false, "run=none spool=none correu=written"},
      {work() + "TumoTerm.ini", true, "run=letters spool=whole correu=written"},
      {root.path() + "Tumo.ini", false, "run=letters spool=whole correu=written"},
      {data(), true, "run=letters spool=whole correu=written records=0"},
      {data(), false, "run=letters spool=whole correu=written records=0"},
      {templateFile(), true, "run=letters spool=whole correu=written records=1"},
      {templateFile(), false, "run=letters spool=whole correu=written records=1"},
      {work() + "merge.tmp", true, "run=letters spool=whole correu=written records=1"},
      {work() + "qorprint.tmp", true, "run=letters spool=none correu=written records=1"},
      {work() + "QORPRINT.INI", true, "run=letters spool=whole correu=failed records=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + (c.fifo ? " as a FIFO" : " as /dev/zero"));
    const std::string saved = readFile(c.path);
    ::unlink(c.path.c_str());
    ASSERT_EQ(c.fifo ? ::mkfifo(c.path.c_str(), 0666) : ::symlink("/dev/zero", c.path.c_str()), 0);
    // A reader at the FIFO's other end: what the run would write there would find its way.
    const int reader = c.fifo ? ::open(c.path.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    runProgram([] {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
      struct rlimit memory = {1L << 32, 1L << 32};  // a run gone wrong stops short of the host
      ::setrlimit(RLIMIT_AS, &memory);
#endif
    });
    EXPECT_EQ(outcome().rfind(c.outcome, 0), 0u) << outcome();
    if (reader >= 0) {
      char byte;
      EXPECT_LE(::read(reader, &byte, 1), 0);  // nothing was written into it
      ::close(reader);
    }
    ::unlink(c.path.c_str());
    if (!saved.empty()) writeFile(c.path, saved);
  }
}

// A file-size limit (or a full disk) makes writes fail: it must not kill the run. The spool
// ends where the limit cut it, Correu is written if it fits, the print program is started all
// the same, and it is told what is whole, so that it prints and mails nothing from a cut spool.
TEST_F(RunFaultTest, AFileSizeLimitCutsFilesAndTheRunSaysSo) {
  labelOptions();
  writeFile(data(), "+DES0\r\n*DES1\r\n+Anna\r\n*C/ Major\r\n+Pere\r\n*Pl. Nova\r\n");
  writeFile(work() + "QORPRINT.INI", "[Opcions]\r\nCorreu=S\r\n");
  observingPrinter();
  runProgram();
  const std::string whole = spool();
  ASSERT_GT(whole.size(), 60u);
  EXPECT_EQ(outcome(),
            "run=labels spool=whole correu=written records=2 letters=0 labels=2 mail=0\n");
  struct Case {
    rlim_t limit;
    const char* outcome;
    const char* correu;
  } cases[] = {
      {60, "run=labels spool=cut correu=written records=2 letters=0 labels=2 mail=0\n", kCorreuN},
      // QORPRINT.INI's 21 bytes do not fit: the old one stays, and the print program knows.
      {12, "run=labels spool=cut correu=failed records=2 letters=0 labels=2 mail=0\n", kCorreuS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    writeFile(work() + "QORPRINT.INI", kCorreuS);
    runProgram([&] {
      struct rlimit limit = {c.limit, RLIM_INFINITY};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(outcome(), c.outcome);
    EXPECT_EQ(spool(), whole.substr(0, c.limit));
    EXPECT_EQ(readProfileCorreu(), c.correu);
  }
}

// The print program starts as a fresh program: nothing the run ignores, blocks or holds open
// (or that the suite left open when it started the run) reaches it, it reads what the run did
// from its own environment only, and the work folder stays locked until it has ended.
TEST_F(RunFaultTest, ThePrintProgramStartsFreshAndIsToldWhatTheRunDid) {
  observingPrinter();
  std::map<std::string, std::string> env = environment();
  env["QORMERGE_RUN"] = "run=letters spool=whole correu=written";  // forged by the caller
  testing::QorMergeStart start;
  start.currentFolder = root.path();
  start.environment = env;
  start.prepare = [&] {
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    sigprocmask(SIG_BLOCK, &blocked, nullptr);
    ::signal(SIGHUP, SIG_IGN);
    const int fd = ::open(data().c_str(), O_RDONLY | O_CREAT, 0644);
    if (fd >= 0) ::dup2(fd, 7);
  };
  EXPECT_EQ(testing::runQorMergeProcess(start).exitStatus, 0);
  EXPECT_EQ(outcome(), "run=none spool=none correu=written records=0 letters=0 labels=0 mail=0\n");
  EXPECT_EQ(readFile(root.path() + "inherited"),
            "SigBlk: 0000000000000000\nSigIgn: 0000000000000000\nfd 7 closed\nlocked\n");

  // The run's own environment is left as it was.
  EXPECT_EQ(testing::runInChild([&] {
              ::unsetenv("QORMERGE_RUN");
              runQorMerge([&](const std::string& name) {
                auto it = env.find(name);
                return it == env.end() ? std::string() : it->second;
              });
              return ::getenv("QORMERGE_RUN") == nullptr ? 0 : 1;
            }),
            0);
  EXPECT_NE(outcome().find("run=none"), std::string::npos);
}

// A run waits while another run of the account holds the work folder. Another account that may
// read or write the folder can no longer hold it: neither its lock on the folder itself nor a
// lock file of its own making, open to all, keeps a run waiting.
TEST_F(RunFaultTest, ARunWaitsForTheWorkFolderThatAnotherRunHolds) {
  labelOptions();
  writeFile(data(), "+DES0\r\n*DES1\r\n+Anna\r\n*C/ Major\r\n");
  testing::openFoldersToOthers(root.path());
  ::chmod(work().c_str(), 0777);
  const std::string lockFile = work() + ".qormerge.lock";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  testing::Process stranger;
  ASSERT_TRUE(stranger.startFunction([&] {
    if (!testing::dropRootInChild()) return 2;
    const int file = ::open(lockFile.c_str(), O_RDWR | O_CREAT, 0666);
    const int folder = ::open(work().c_str(), O_RDONLY | O_DIRECTORY);
    ::fchmod(file, 0666);
    if (file < 0 || folder < 0 || ::flock(file, LOCK_EX) != 0 || ::flock(folder, LOCK_EX) != 0) {
      return 3;
    }
    if (::write(ready[1], "x", 1) != 1) return 4;
    ::pause();
    return 0;
  }));
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ::close(ready[1]);
  testing::QorMergeStart start;
  start.currentFolder = root.path();
  start.environment = environment();
  EXPECT_EQ(testing::startQorMerge(start).wait(), 0);
  EXPECT_NE(spool().find("Anna"), std::string::npos);
  EXPECT_TRUE(fileIsThere(root.path() + "started"));
  struct stat info;
  ASSERT_EQ(::lstat(lockFile.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, ::geteuid());
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  stranger.kill();

  // The account's own run holds it: the next waits, touching nothing, until it is released.
  ::unlink((work() + "qorprint.tmp").c_str());
  ::unlink((root.path() + "started").c_str());
  const int held = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  testing::Process run = testing::startQorMerge(start);
  ASSERT_GT(run.pid(), 0);
  ::usleep(300 * 1000);
  EXPECT_FALSE(run.ended()) << "the run ended without waiting for the lock";
  EXPECT_FALSE(fileIsThere(work() + "qorprint.tmp"));
  EXPECT_FALSE(fileIsThere(root.path() + "started"));
  ::close(held);
  EXPECT_EQ(run.wait(), 0);
  EXPECT_NE(spool().find("Anna"), std::string::npos);
  EXPECT_TRUE(fileIsThere(root.path() + "started"));
  EXPECT_EQ(testing::folderEntries(work()),
            (std::vector<std::string>{".qormerge.lock", "QORPRINT.INI", "QorMerge.ini",
                                      "TumoTerm.ini", "qorprint.tmp"}));
}

// A work folder that the run may write but not open (no read permission) cannot be locked:
// the run goes on unlocked, as before.
TEST_F(RunFaultTest, AWorkFolderThatCannotBeLockedIsUsedUnlocked) {
  labelOptions();
  writeFile(data(), "+DES0\r\n*DES1\r\n+Anna\r\n*C/ Major\r\n");
  testing::openFoldersToOthers(root.path());
  ::chmod(root.path().c_str(), 0777);  // for the print program's mark
  ::chmod(work().c_str(), 0733);
  const std::map<std::string, std::string> env = environment();
  EXPECT_EQ(testing::runInChild([&] {
              if (!testing::dropRootInChild()) return 2;
              if (::open(work().c_str(), O_RDONLY | O_DIRECTORY) >= 0) return 3;
              runQorMerge([&](const std::string& name) {
                auto it = env.find(name);
                return it == env.end() ? std::string() : it->second;
              });
              return 0;
            }),
            0);
  ::chmod(work().c_str(), 0755);
  EXPECT_NE(spool().find("Anna"), std::string::npos);
  EXPECT_EQ(readProfileCorreu(), kCorreuN);
  EXPECT_TRUE(fileIsThere(root.path() + "started"));
}

}  // namespace
}  // namespace qor
