// Label runs through the real program, compared byte for byte with spools worked out by hand.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "testing/installation.h"

namespace qor {
namespace {

using testing::readFile;
using testing::writeFile;
using Keys = std::vector<std::pair<std::string, std::string>>;

std::string blanks(size_t n) { return std::string(n, ' '); }
std::string line(const std::string& bytes) { return bytes + "\r\n"; }
// A text line with advance 0; the column rendered with its sign.
std::string piece(int column, const std::string& bytes) {
  std::string rendered = column < 0 ? std::to_string(column) : " " + std::to_string(column);
  return line(rendered + " ," + bytes + ", 0 ");
}
const std::string kEndOfLine = line(" 0 ,, 1 ");

// work/ with the profiles, data/ with the data source, bin/ with a QORPRINT that keeps a copy of
// the spool it was given.
class LabelRunCasesTest : public ::testing::Test {
 protected:
  LabelRunCasesTest() {
    std::string printer = root.path() + "bin/QORPRINT";
    writeFile(printer, "#!/bin/sh\ncp '" + work() + "qorprint.tmp' '" + printed() + "'\n");
    ::chmod(printer.c_str(), 0755);
  }

  std::string work() const { return root.path() + "work/"; }
  std::string printed() const { return root.path() + "printed.tmp"; }
  std::string mergeLine() const { return "Merge=" + root.systemPath() + "data\\E.dat\r\n"; }

  void writeOptions(const Keys& keys) {
    std::string ini = "[MailMerge]\r\nOpcio=E\r\n";
    for (const auto& [key, value] : keys) ini += key + "=" + value + "\r\n";
    writeFile(work() + "QorMerge.ini", ini + mergeLine());
  }
  void writeData(const std::string& bytes) { writeFile(root.path() + "data/E.dat", bytes); }

  void run(const std::string& device) {
    writeFile(work() + "TumoTerm.ini", "[Sistema]\r\nSortida=" + device + "\r\n");
    std::remove(printed().c_str());
    testing::ProgramRun program =
        testing::runQorMergeProgram(root.path(), {{"QORTMP", root.systemPath() + "work\\"},
                                                  {"QOREXE", root.systemPath() + "bin\\"},
                                                  {"QORROOT", root.systemPath()}});
    EXPECT_EQ(program.exitStatus, 0);
    EXPECT_EQ(program.standardOutput + program.standardError, "");
    // A label run never asks for mail, whatever fields the data source holds.
    EXPECT_EQ(readFile(work() + "QORPRINT.INI"), "[Opcions]\r\nCorreu=N\r\n");
  }

  testing::TempFolder root;
};

// Layouts that the run's own test does not reach: short labels, copies that spill onto a new
// sheet, margins below zero, a label of no lines, and the bytes that the spool blanks.
TEST_F(LabelRunCasesTest, SheetsFromOptionsAndData) {
  struct Case {
    const char* what;
    Keys keys;
    std::string data;
    std::string spool;  // after the DEVICE line
  };
  const std::string fiveFields = "+DES0\r\n+DES1\r\n+DES2\r\n+DES3\r\n*DES4\r\n";
  const Case cases[] = {
      // Three copies on sheets of one row of two: the third starts the next sheet. Lines 4 and
      // 5 are never printed; line 1 keeps only its last EtiCar - 7 bytes.
      {"three lines, three copies",
       {{"MaxCop", "3"},
        {"PriEti", "1"},
        {"MarSup", "0"},
        {"MarEsq", "0"},
        {"PagFil", "1"},
        {"PagCol", "2"},
        {"EtiLin", "3"},
        {"EtiCar", "10"}},
       fiveFields + "+Anna\r\n+Major 1\r\n+Reus\r\n+Quatre\r\n*Cinc\r\n",
       line("PAGE 3 ") + line("*@e") + line(" 0 ,, 0 ") + line("JUSD") +
           piece(1, "nna" + blanks(7)) + piece(11, "nna" + blanks(7)) + kEndOfLine +
           piece(1, "Major 1   ") + piece(11, "Major 1   ") + kEndOfLine +
           piece(1, "Reus" + blanks(6)) + piece(11, "Reus" + blanks(6)) + kEndOfLine +
           line("PAGE 3 ") + line("*@e") + line(" 0 ,, 0 ") + line("JUSD") +
           piece(1, "nna" + blanks(7)) + piece(11, "") + kEndOfLine + piece(1, "Major 1   ") +
           piece(11, "") + kEndOfLine + piece(1, "Reus" + blanks(6)) + piece(11, "") + kEndOfLine},
      // Margins below zero are written with their minus sign: the left one moves the columns,
      // the top one goes back up the page.
      {"negative margins",
       {{"MaxCop", "1"},
        {"PriEti", "1"},
        {"MarSup", "-2"},
        {"MarEsq", "-5"},
        {"PagFil", "3"},
        {"PagCol", "1"},
        {"EtiLin", "1"},
        {"EtiCar", "8"}},
       "*DES0\r\n*Y\r\n*Z\r\n",
       line("PAGE 1 ") + line("*@e") + line(" 0 ,,-2 ") + line("JUSD") +
           piece(-4, "Y" + blanks(7)) + kEndOfLine + line("JUSD") + piece(-4, "Z" + blanks(7)) +
           kEndOfLine},
      // A label of no lines prints none; its sheet is a page of 0 lines, so the margin line
      // finds the page used up and repeats the PAGE line first.
      {"no lines",
       {{"MaxCop", "1"},
        {"PriEti", "1"},
        {"MarSup", "0"},
        {"MarEsq", "0"},
        {"PagFil", "1"},
        {"PagCol", "1"},
        {"EtiLin", "0"},
        {"EtiCar", "8"}},
       "*DES0\r\n*Y\r\n*Z\r\n",
       line("PAGE 0 ") + line("*@e") + line("PAGE 0 ") + line(" 0 ,, 0 ") + line("PAGE 0 ") +
           line("*@e") + line("PAGE 0 ") + line(" 0 ,, 0 ")},
      // Label mode keeps marked lines only, unchanged: the empty and unmarked lines are
      // skipped, the bytes 255 and LF stay in the value, and the spool blanks every control
      // byte (tab, CR, LF, 127, 255) but keeps the accented letter.
      {"bytes of label mode",
       {{"MaxCop", "1"},
        {"PriEti", "1"},
        {"MarSup", "1"},
        {"MarEsq", "3"},
        {"PagFil", "1"},
        {"PagCol", "1"},
        {"EtiLin", "2"},
        {"EtiCar", "16"}},
       "+DES0\r\n+DESMAIL\r\n*DES1\r\n"
       "\r\n-Na\r\nsense marca\r\n+me\r\n+a@b.cat\r\n*a\tb\x7f\x87\xff\n\r\n",
       line("PAGE 3 ") + line("*@e") + line(" 0 ,, 1 ") + line("JUSD") +
           piece(4, blanks(3) + "Na  me" + blanks(7)) + kEndOfLine +
           piece(4, "a b \x87  " + blanks(9)) + kEndOfLine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeOptions(c.keys);
    writeData(c.data);
    run("L");
    EXPECT_EQ(readFile(printed()), "DEVICEL\r\n" + c.spool);
  }
}

// The skip goes round the sheet: PriEti - 1 positions modulo the sheet's labels.
TEST_F(LabelRunCasesTest, FirstPositionBeyondASheetFallsOnTheSameSheet) {
  struct Case {
    const char* priEti;
    int skipped;
  } cases[] = {{"5", 0}, {"8", 3}, {"32767", 2}, {"-3", 0}, {"4.5", 3}};
  writeData("*DES0\r\n*Abc\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.priEti);
    writeOptions({{"MaxCop", "1"},
                  {"PriEti", c.priEti},
                  {"MarSup", "0"},
                  {"MarEsq", "0"},
                  {"PagFil", "2"},
                  {"PagCol", "2"},
                  {"EtiLin", "1"},
                  {"EtiCar", "10"}});
    run("L");
    std::string labels[4] = {blanks(10), blanks(10), blanks(10), blanks(10)};
    labels[c.skipped] = "Abc" + blanks(7);
    int used = c.skipped + 1;
    std::string want = line("DEVICEL") + line("PAGE 2 ") + line("*@e") + line(" 0 ,, 0 ");
    for (int row = 0; row * 2 < used; ++row) {
      want += line("JUSD") + piece(1, labels[row * 2]) +
              piece(11, row * 2 + 1 < used ? labels[row * 2 + 1] : "") + kEndOfLine;
    }
    EXPECT_EQ(readFile(printed()), want);
  }
}

// PriEti goes back to 1 through the profile writer, which keeps every other line in place.
TEST_F(LabelRunCasesTest, PriEtiIsResetInPlaceOrAddedToItsSection) {
  struct Case {
    const char* what;
    std::string before;  // QorMerge.ini around the Merge line
    std::string device;
    std::string after;
  } cases[] = {
      {"rewritten in place", "[MailMerge]\r\nOpcio=E\r\n  prieti = 4 ; full\r\n@\r\n", "L",
       "[MailMerge]\r\nOpcio=E\r\n  prieti =1\r\n@\r\n"},
      {"added before the blank lines of the next section",
       "[MailMerge]\r\nOpcio=E\r\n@\r\n[Altres]\r\nPriEti=7\r\n", "L",
       "[MailMerge]\r\nOpcio=E\r\n@PriEti=1\r\n\r\n[Altres]\r\nPriEti=7\r\n"},
      {"added before trailing comments", "[MailMerge]\r\nOpcio=E\r\n@; fi\r\n", "",
       "[MailMerge]\r\nOpcio=E\r\n@PriEti=1\r\n; fi\r\n"},
      {"a small p is not the device P", "[MailMerge]\r\nOpcio=E\r\nPriEti=3\r\n@", "p",
       "[MailMerge]\r\nOpcio=E\r\nPriEti=1\r\n@"},
      {"the device P keeps the file as it was", "[MailMerge]\r\nOpcio=E\r\nPriEti=3\r\n@", "P",
       "[MailMerge]\r\nOpcio=E\r\nPriEti=3\r\n@"},
  };
  writeData("*DES0\r\n");
  auto withMerge = [&](std::string text) { return text.replace(text.find('@'), 1, mergeLine()); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(work() + "QorMerge.ini", withMerge(c.before));
    run(c.device);
    EXPECT_EQ(readFile(work() + "QorMerge.ini"), withMerge(c.after));
  }
}

}  // namespace
}  // namespace qor
