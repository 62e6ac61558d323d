// The program's one pass through the real binary: the folders and language it finds, the
// options it reads, QORPRINT.INI as it leaves it, and the print program it starts.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <string>

#include "testing/installation.h"

namespace qor {
namespace {

using testing::fileIsThere;
using testing::readFile;
using testing::runQorMergeProgram;
using testing::TempFolder;
using testing::writeFile;
using Environment = std::map<std::string, std::string>;

const char kCorreuN[] = "[Opcions]\r\nCorreu=N\r\n";

// An installation under one folder: work/, root/ and bin/ with a print program that notes that
// it ran, where, and what it found.
class MainFlowCasesTest : public ::testing::Test {
 protected:
  MainFlowCasesTest() {
    printer(bin() + "QORPRINT");
    ::mkdir(work().c_str(), 0700);
  }
  std::string work() const { return top.path() + "work/"; }
  std::string root() const { return top.path() + "root/"; }
  std::string bin() const { return top.path() + "bin/"; }
  std::string ran() const { return top.path() + "ran"; }
  void printer(const std::string& path) {
    writeFile(path, "#!/bin/sh\necho \"$(pwd) $QORTMP\" >> '" + ran() + "'\nexit 3\n");
    ::chmod(path.c_str(), 0755);
  }
  Environment environment() const {
    return {{"QORTMP", work()}, {"QORROOT", root()}, {"QOREXE", bin()}};
  }
  // Runs the program in `cwd` and checks that it ends quietly with status 0.
  void run(const Environment& env, const std::string& cwd = "") {
    std::remove(ran().c_str());
    testing::ProgramRun r = runQorMergeProgram(cwd.empty() ? top.path() : cwd, env);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.standardOutput + r.standardError, "");
  }
  TempFolder top;
};

// Correu goes into QORPRINT.INI by the profile writer's copy rules, every other line kept.
TEST_F(MainFlowCasesTest, CorreuIsWrittenIntoWhateverQorprintIniHolds) {
  struct Case {
    const char* what;
    const char* before;  // null: no file
    const char* after;
  } cases[] = {
      {"created", nullptr, kCorreuN},
      {"rewritten in place", "[ opcions ]\r\n correu = S ; mail\r\nX=1\r\n",
       "[ opcions ]\r\n correu =N\r\nX=1\r\n"},
      {"added before held-back empty lines", "[Opcions]\r\nA=1\r\n\r\n  \r\n[Altres]\r\nB=2\r\n",
       "[Opcions]\r\nA=1\r\nCorreu=N\r\n\r\n  \r\n[Altres]\r\nB=2\r\n"},
      {"section appended before trailing comments", "[Altres]\r\nB=2\r\n\r\n; fi\r\n",
       "[Altres]\r\nB=2\r\n[Opcions]\r\nCorreu=N\r\n\r\n; fi\r\n"},
      {"a key before any section is not the one", "Correu=S\r\n[Opcions]\r\n",
       "Correu=S\r\n[Opcions]\r\nCorreu=N\r\n"},
      {"last line without its end, lone LF kept", "[Opcions]\r\nA=a\nb\r\nCorreu=S",
       "[Opcions]\r\nA=a\nb\r\nCorreu=N\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove((work() + "QORPRINT.INI").c_str());
    if (c.before != nullptr) writeFile(work() + "QORPRINT.INI", c.before);
    run(environment());
    EXPECT_EQ(readFile(work() + "QORPRINT.INI"), c.after);
    // The print program ran once, after Correu was written, in the current folder.
    EXPECT_EQ(readFile(ran()), top.path().substr(0, top.path().size() - 1) + " " + work() + "\n");
  }
}

// Where the work folder comes from, seen by where QORPRINT.INI lands.
TEST_F(MainFlowCasesTest, TheWorkFolderComesFromQortmpSessioIniOrTerm) {
  std::string cwd = top.path() + "cwd/";
  ::mkdir(cwd.c_str(), 0700);
  for (const char* folder : {"cwd/sessio", "cwd/sessio2", "cwd/vt100"}) {
    ::mkdir((top.path() + folder).c_str(), 0700);
  }
  struct Case {
    const char* what;
    Environment env;
    const char* sessio;   // Sessio.ini in the current folder; null: none
    std::string written;  // where QORPRINT.INI appears
  } cases[] = {
      {"QORTMP without its separator gets one",
       {{"QORTMP", top.path() + "work"}, {"TERM", "vt100"}},
       "[Terminal]\r\nDir=sessio\r\n",
       work()},
      {"an empty QORTMP counts as none",
       {{"QORTMP", ""}, {"TERM", "vt100"}},
       "[terminal]\r\ndir=sessio\r\n",
       cwd + "sessio/"},
      {"Sessio.ini's folder may end with its separator",
       {{"TERM", "vt100"}},
       "[Terminal]\r\nDir=sessio2\\\r\n",
       cwd + "sessio2/"},
      {"TERM when Sessio.ini names no folder",
       {{"TERM", "vt100"}},
       "[Terminal]\r\nDir=\r\n",
       cwd + "vt100/"},
      {"TERM without Sessio.ini", {{"TERM", "vt100"}}, nullptr, cwd + "vt100/"},
      {"nothing at all: the current folder", {}, nullptr, cwd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove((cwd + "Sessio.ini").c_str());
    if (c.sessio != nullptr) writeFile(cwd + "Sessio.ini", c.sessio);
    Environment env = c.env;
    env["QOREXE"] = bin();
    run(env, cwd);
    EXPECT_EQ(readFile(c.written + "QORPRINT.INI"), kCorreuN);
    std::remove((c.written + "QORPRINT.INI").c_str());
    EXPECT_TRUE(fileIsThere(ran()));
  }
}

// The current language, seen by the template section a circular letter prints, and the device,
// seen in the spool's first line.
TEST_F(MainFlowCasesTest, DeviceAndLanguageComeFromTheTerminalThenTheUser) {
  writeFile(
      root() + "TEXTOS/T.txt",
      "\x7fP20\r\n\x7fICAT\r\nCAT\r\n\x7fIGLG\r\nGLG\r\n\x7fIOCI\r\nOCI\r\n\x7fISPA\r\nSPA\r\n");
  writeFile(work() + "dades.txt", "*NOM\r\n*Anna\r\n");
  writeFile(work() + "QorMerge.ini", "[MailMerge]\r\nOpcio=C\r\nCircular=T\r\nMaxCop=1\r\nMerge=" +
                                         work() + "dades.txt\r\n");
  struct Case {
    const char* terminal;  // TumoTerm.ini, section Sistema
    const char* user;      // Tumo.ini, section Usuari
    const char* printed;   // empty: no letter
  } cases[] = {
      {"Idioma=SPANISH\r\n", "Idioma=OCI\r\n", "SPA"},
      {"Idioma=   \r\n", "Idioma=OCI\r\n", "OCI"},
      {"", "Idioma=GLGX\r\n", "GLG"},
      {"Idioma=gl\r\n", "Idioma=OCI\r\n", ""},  // "gl " is not blank, and no code
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.terminal);
    writeFile(work() + "TumoTerm.ini", std::string("[Sistema]\r\nSortida= LPT1 \r\n") + c.terminal);
    writeFile(root() + "Tumo.ini", std::string("[Usuari]\r\n") + c.user);
    run(environment());
    std::string want = "DEVICE LPT1 \r\n";
    const std::string printed = c.printed;
    if (!printed.empty()) {
      want +=
          "SEND,,\r\nPAGE 20 \r\n*@\r\n*e\r\n 0 ,, 0 \r\n 95 ,, 2 \r\n 1 ,, 0 \r\nJUSE\r\n 0 ," +
          printed + std::string(92, ' ') + ", 1 \r\n";
    }
    EXPECT_EQ(readFile(work() + "qorprint.tmp"), want);
  }
}

// Option values as the profile gives them: copies counted on a label run, where each label
// shows its line 2 once; the run letter in double quotes; the issue date packed.
TEST_F(MainFlowCasesTest, OptionsAreReadAsTheProfileGivesThem) {
  writeFile(work() + "dades.txt", "+DES0\r\n*DES1\r\n+\r\n*X\r\n");
  struct Case {
    const char* maxCop;  // null: no key
    size_t labels;
  } cases[] = {{"2.5", 2}, {"3.5", 4}, {" 7", 7}, {"7 ; set", 7}, {"abc", 0}, {nullptr, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxCop == nullptr ? "absent" : c.maxCop);
    std::string ini =
        "[MailMerge]\r\nOpcio=\"E\"\r\nPagFil=10\r\nPagCol=1\r\nEtiLin=2\r\n"
        "EtiCar=4\r\nMerge=" +
        work() + "dades.txt\r\n";
    if (c.maxCop != nullptr) ini += std::string("MaxCop=") + c.maxCop + "\r\n";
    writeFile(work() + "QorMerge.ini", ini);
    run(environment());
    std::string spool = readFile(work() + "qorprint.tmp");
    size_t labels = 0;
    for (size_t at = spool.find(",X   ,"); at != std::string::npos;
         at = spool.find(",X   ,", at + 1))
      ++labels;
    EXPECT_EQ(labels, c.labels);
  }

  writeFile(root() + "TEXTOS/T.txt", "\x7fICAT\r\n");
  writeFile(work() + "dades.txt", "*NOM\r\n*Anna\r\n");
  writeFile(work() + "QorMerge.ini",
            "[MailMerge]\r\nOpcio=\"C\"\r\nDatExp=20240131\r\n"
            "Circular=T\r\nMerge=" +
                work() + "dades.txt\r\n");
  run(environment());
  EXPECT_NE(readFile(work() + "merge.tmp")
                .find("\x7f"
                      "FEC0\r\n31/1/2024 \xff\r\n"),
            std::string::npos);
}

// Whatever cannot be read or started, the pass goes to its end quietly with status 0.
TEST_F(MainFlowCasesTest, UnreadableFilesAndPrintProgramsEndQuietly) {
  // Folders where the profiles, the data source and the template should be.
  for (const std::string& path : {work() + "QORPRINT.INI", work() + "TumoTerm.ini",
                                  root() + "Tumo.ini", root() + "TEXTOS/T.txt"}) {
    std::string dir = path;
    for (size_t at = dir.find('/', top.path().size()); at != std::string::npos;
         at = dir.find('/', at + 1)) {
      ::mkdir(dir.substr(0, at).c_str(), 0700);
    }
    ::mkdir(dir.c_str(), 0700);
  }
  ::mkdir((work() + "dades.txt").c_str(), 0700);
  writeFile(work() + "QorMerge.ini", "[MailMerge]\r\nOpcio=C\r\nCircular=T\r\nMaxCop=1\r\nMerge=" +
                                         work() + "dades.txt\r\n");
  run(environment());
  EXPECT_EQ(readFile(work() + "qorprint.tmp"), "DEVICE\r\n");
  struct stat st;
  ASSERT_EQ(::stat((work() + "QORPRINT.INI").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_TRUE(fileIsThere(ran()));

  // QorMerge.ini itself a folder: no options, no run.
  std::remove((work() + "qorprint.tmp").c_str());
  std::remove((work() + "QorMerge.ini").c_str());
  ::mkdir((work() + "QorMerge.ini").c_str(), 0700);
  run(environment());
  EXPECT_FALSE(fileIsThere(work() + "qorprint.tmp"));
  EXPECT_TRUE(fileIsThere(ran()));

  // No separator is put after QOREXE: "…/bin" + "QORPRINT" names a file beside bin/.
  Environment env = environment();
  env["QOREXE"] = top.path() + "bin";
  run(env);
  EXPECT_FALSE(fileIsThere(ran()));
  printer(top.path() + "binQORPRINT");
  run(env);
  EXPECT_TRUE(fileIsThere(ran()));

  // A print program that cannot be executed is not reported.
  ::chmod((bin() + "QORPRINT").c_str(), 0644);
  run(environment());
  EXPECT_FALSE(fileIsThere(ran()));
}

// The print program learns from QORMERGE_RUN what this run did: which run, whether the spool
// and Correu are whole, and the counts the run returned.
TEST_F(MainFlowCasesTest, ThePrintProgramIsToldWhatTheRunDid) {
  writeFile(bin() + "QORPRINT", "#!/bin/sh\necho \"$QORMERGE_RUN\" > '" + ran() + "'\n");
  writeFile(root() + "TEXTOS/T.txt", "\x7fICAT\r\nHola @NOM\r\n");
  writeFile(work() + "TumoTerm.ini", "[Sistema]\r\nIdioma=CAT\r\n");
  writeFile(work() + "cartes.txt",
            "+NOM\r\n*DESMAIL\r\n+Anna\r\n*anna@example.cat\r\n+Pere\r\n*\r\n+Marta\r\n");
  writeFile(work() + "etiquetes.txt", "+DES0\r\n*DES1\r\n+Anna\r\n*C/ Major\r\n");
  struct Case {
    const char* options;  // null: no QorMerge.ini
    const char* told;
  } cases[] = {
      {nullptr, "run=none spool=none correu=written records=0 letters=0 labels=0 mail=0"},
      {"Opcio=X\r\n", "run=none spool=none correu=written records=0 letters=0 labels=0 mail=0"},
      {"Opcio=C\r\nCircular=T\r\nMaxCop=2\r\nMerge=cartes.txt\r\n",
       "run=letters spool=whole correu=written records=2 letters=4 labels=0 mail=2 languages=C4"},
      {"Opcio=E\r\nMaxCop=3\r\nPagFil=2\r\nPagCol=2\r\nEtiLin=2\r\nEtiCar=10\r\n"
       "Merge=etiquetes.txt\r\n",
       "run=labels spool=whole correu=written records=1 letters=0 labels=3 mail=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.told);
    std::remove((work() + "QorMerge.ini").c_str());
    if (c.options != nullptr) {
      writeFile(work() + "QorMerge.ini", std::string("[MailMerge]\r\n") + c.options);
    }
    run(environment(), work());
    EXPECT_EQ(readFile(ran()), std::string(c.told) + "\n");
  }
}

}  // namespace
}  // namespace qor
