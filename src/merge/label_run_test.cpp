#include "merge/label_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "merge/data_source.h"
#include "settings/profile_file.h"
#include "spool/spool_writer.h"
#include "testing/installation.h"
#include "testing/mailing_generator.h"

namespace qor {
namespace {

using testing::readFile;
using testing::writeFile;
using Keys = std::vector<std::pair<std::string, std::string>>;

std::string blanks(size_t n) { return std::string(n, ' '); }
std::string line(const std::string& bytes) { return bytes + "\r\n"; }
// A text line with advance 0; the column rendered with its sign.
std::string text(int column, const std::string& bytes) {
  std::string rendered = column < 0 ? std::to_string(column) : " " + std::to_string(column);
  return line(rendered + " ," + bytes + ", 0 ");
}
const std::string kEndOfLine = line(" 0 ,, 1 ");

// A temporary installation: work/ with the profiles, data/ with the data source, bin/ with a
// QORPRINT that keeps a copy of the spool it was given. run() starts the real qormerge.
class LabelRunTest : public ::testing::Test {
 protected:
  LabelRunTest() {
    std::string printer = root.path() + "bin/QORPRINT";
    writeFile(printer, "#!/bin/sh\ncp '" + work() + "qorprint.tmp' '" + printed() + "'\n");
    ::chmod(printer.c_str(), 0755);
  }

  std::string work() const { return root.path() + "work/"; }
  std::string printed() const { return root.path() + "printed.tmp"; }
  std::string dataPath() const { return root.systemPath() + "data\\Etiquetes.dat"; }
  std::string mergeLine() const { return "Merge=" + dataPath() + "\r\n"; }

  // Writes QorMerge.ini for a label run with `keys` and returns its bytes.
  std::string writeOptions(const Keys& keys) {
    std::string ini = "[MailMerge]\r\nOpcio=E\r\n";
    for (const auto& [key, value] : keys) ini += key + "=" + value + "\r\n";
    ini += mergeLine();
    writeFile(work() + "QorMerge.ini", ini);
    return ini;
  }

  void writeData(const std::string& bytes) { writeFile(root.path() + "data/Etiquetes.dat", bytes); }

  void run(const std::string& device) {
    std::remove(printed().c_str());
    writeFile(work() + "TumoTerm.ini", "[Sistema]\r\nSortida=" + device + "\r\nIdioma=CAT\r\n");
    testing::ProgramRun program =
        testing::runQorMergeProgram(root.path(), {{"QORTMP", root.systemPath() + "work\\"},
                                                  {"QOREXE", root.systemPath() + "bin\\"},
                                                  {"QORROOT", root.systemPath()}});
    EXPECT_EQ(program.exitStatus, 0);
    EXPECT_EQ(program.standardOutput, "");
    EXPECT_EQ(program.standardError, "");
    EXPECT_EQ(readFile(work() + "QORPRINT.INI"), "[Opcions]\r\nCorreu=N\r\n");
  }

  testing::TempFolder root;
};

// PriEti 4 on a sheet of 3 columns and 2 rows: the first row stays blank.
TEST_F(LabelRunTest, SkipsPositionsAndFillsSheets) {
  std::string ini = writeOptions({{"MaxCop", "1"},
                                  {"PriEti", "4"},
                                  {"MarSup", "1"},
                                  {"MarEsq", "2"},
                                  {"PagFil", "2"},
                                  {"PagCol", "3"},
                                  {"EtiLin", "5"},
                                  {"EtiCar", "12"}});
  writeData(
      "+des0\r\n+Des1\r\n+Altres\r\n+DES2\r\n+DES3\r\n*DES4\r\n"
      "+Anna  \r\n+C/ Major 1\r\n+x\r\n+08001\r\n+BCN\r\n*Cat\r\n"
      // Ends before DES3: lines 4 and 5 stay those of the record before.
      "+Bernat\r\n-Pis 2\r\n+Porta 3\r\n+y\r\n*  25001\r\n"
      "\r\n"
      "+Carme Puig\r\n+Av. Diagonal 640\r\n+z\r\n+17001\r\n+GIR\r\n*\r\n"
      "+Dani\r\n+\r\n+\r\n+\r\n+\r\n*Fi\r\n"
      "+Eva\r\n+C/ Nova");  // cut off: not printed
  run("L");

  const std::string sheetStart = line("PAGE 11 ") + line("*@e") + kEndOfLine;
  auto row = [](const std::string& a, const std::string& b, const std::string& c) {
    return text(3, a) + text(15, b) + text(27, c) + kEndOfLine;
  };
  std::string want = line("DEVICEL") + sheetStart + line("JUSD");
  for (int i = 1; i <= 5; ++i) want += row(blanks(12), blanks(12), blanks(12));
  want += line("JUSD") + row(" Anna" + blanks(7), "ernat" + blanks(7), " Puig" + blanks(7)) +
          row("C/ Major 1  ", "Pis 2  Porta", "Av. Diagonal") +
          row("08001" + blanks(7), "  25001" + blanks(5), "17001" + blanks(7)) +
          row("BCN" + blanks(9), "BCN" + blanks(9), "GIR" + blanks(9)) +
          row("Cat" + blanks(9), "Cat" + blanks(9), blanks(12));
  want += sheetStart + line("JUSD") + row(" Dani" + blanks(7), "", "");
  for (int i = 2; i <= 4; ++i) want += row(blanks(12), "", "");
  want += row("Fi" + blanks(10), "", "");
  EXPECT_EQ(readFile(printed()), want);

  std::string reset = ini;
  reset.replace(reset.find("PriEti=4"), 8, "PriEti=1");
  EXPECT_EQ(readFile(work() + "QorMerge.ini"), reset);
}

// Device "P" leaves PriEti as it was.
TEST_F(LabelRunTest, CopiesOfTallLabelsOnDeviceP) {
  std::string ini = writeOptions({{"MaxCop", "2"},
                                  {"PriEti", "3 ; dues fetes"},
                                  {"MarSup", "0"},
                                  {"MarEsq", "0"},
                                  {"PagFil", "2"},
                                  {"PagCol", "2"},
                                  {"EtiLin", "7"},
                                  {"EtiCar", "14"}});
  writeData(
      "+DES0\r\n+DES1\r\n+DES2\r\n+DES3\r\n*DES4\r\n"
      "+Rosa\r\n+Sant Pau 5\r\n+43001 Reus\r\n+\r\n*Tarragona\r\n"
      "+Pere\r\n+Raval\r\n");
  run("P");

  auto row = [](const std::string& a, const std::string& b) {
    return text(1, a) + text(15, b) + kEndOfLine;
  };
  const std::string tail = line(" 1 ,, 1 ") + line(" 1 ,, 1 ");
  std::string want = line("DEVICEP") + line("PAGE 14 ") + line("*@e") + line(" 0 ,, 0 ");
  want += line("JUSD");
  for (int i = 1; i <= 5; ++i) want += row(blanks(14), blanks(14));
  want += tail + line("JUSD");
  const std::string rosa = blanks(3) + "Rosa" + blanks(7);
  want += row(rosa, rosa) + row("Sant Pau 5    ", "Sant Pau 5    ") +
          row("43001 Reus    ", "43001 Reus    ") + row(blanks(14), blanks(14)) +
          row("Tarragona     ", "Tarragona     ") + tail;
  EXPECT_EQ(readFile(printed()), want);
  EXPECT_EQ(readFile(work() + "QorMerge.ini"), ini);
}

TEST_F(LabelRunTest, SmallRuns) {
  struct Case {
    const char* what;
    Keys keys;
    const char* data;  // null: no data source
    std::string device;
    std::string spool;
  };
  const std::string sheetOfOneLine = line("PAGE 2 ") + line("*@e") + line(" 0 ,, 0 ");
  const Keys threeColumns = {{"MaxCop", "1"}, {"MarSup", "0"}, {"MarEsq", "0"}, {"PagFil", "2"},
                             {"PagCol", "3"}, {"EtiLin", "1"}, {"EtiCar", "8"}};
  // `keys` with the values of `changes` set.
  auto with = [](Keys keys, const Keys& changes) {
    for (const auto& change : changes) {
      bool found = false;
      for (auto& key : keys) {
        if (key.first == change.first) {
          key.second = change.second;
          found = true;
        }
      }
      if (!found) keys.push_back(change);
    }
    return keys;
  };
  const Case cases[] = {
      // PriEti 9 on a sheet of 6 falls on position 3.
      {"missing data source", with(threeColumns, {{"PriEti", "9"}}), nullptr, "",
       line("DEVICE") + sheetOfOneLine + line("JUSD") + text(1, blanks(8)) + text(9, blanks(8)) +
           text(17, "") + kEndOfLine},
      {"only the header", with(threeColumns, {{"PriEti", "1"}}), "+DES0\r\n*DES1\r\n", "L",
       line("DEVICEL")},
      {"no copies", with(threeColumns, {{"PriEti", "2"}, {"MaxCop", "0"}}),
       "+DES0\r\n*DES1\r\n+Anna\r\n*x\r\n", "L",
       line("DEVICEL") + sheetOfOneLine + line("JUSD") + text(1, blanks(8)) + text(9, "") +
           text(17, "") + kEndOfLine},
      // A row line is cut after 40 x PagCol + 15 bytes.
      {"wide label",
       {{"MaxCop", "1"},
        {"PriEti", "0"},
        {"PagFil", "1"},
        {"PagCol", "1"},
        {"EtiLin", "2"},
        {"EtiCar", "60"}},
       "+DES0\r\n*DES1\r\n+X\r\n*"
       "0123456789012345678901234567890123456789012345678901234567890123\r\n",
       "L",
       line("DEVICEL") + sheetOfOneLine + line("JUSD") + text(1, blanks(52) + "X" + blanks(2)) +
           kEndOfLine + text(1, "0123456789012345678901234567890123456789012345678901234") +
           kEndOfLine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string ini = writeOptions(c.keys);
    std::remove((root.path() + "data/Etiquetes.dat").c_str());
    if (c.data != nullptr) writeData(c.data);
    run(c.device);
    EXPECT_EQ(readFile(printed()), c.spool);
    size_t at = ini.find("PriEti=");
    ini.replace(at, ini.find("\r\n", at) - at, "PriEti=1");
    EXPECT_EQ(readFile(work() + "QorMerge.ini"), ini);
    std::remove(printed().c_str());
  }
}

// Many records go through in order, each printed once; the data source streams them.
TEST_F(LabelRunTest, ManyRecords) {
  const int kRecords = 200000;
  writeOptions({{"MaxCop", "1"},
                {"PriEti", "1"},
                {"MarSup", "0"},
                {"MarEsq", "0"},
                {"PagFil", "10"},
                {"PagCol", "4"},
                {"EtiLin", "1"},
                {"EtiCar", "16"}});
  std::string data = "+NOM\r\n+DES1\r\n*DES0\r\n";
  for (int i = 0; i < kRecords; ++i) data += "+x\r\n-y\r\n+z\r\n*N" + std::to_string(i) + "\r\n";
  writeData(data);
  run("L");

  std::string spool = readFile(printed());
  std::vector<std::string> labels;
  size_t pages = 0;
  size_t lines = 0;
  for (size_t at = 0; at < spool.size();) {
    size_t end = spool.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    std::string l = spool.substr(at, end - at);
    at = end + 2;
    ++lines;
    if (l.rfind("PAGE", 0) == 0) ++pages;
    size_t first = l.find(','), last = l.rfind(',');
    if (first == std::string::npos || first == last) continue;
    std::string piece = l.substr(first + 1, last - first - 1);
    size_t from = piece.find_first_not_of(' ');
    if (from != std::string::npos)
      labels.push_back(piece.substr(from, piece.find(' ', from) - from));
  }
  ASSERT_EQ(labels.size(), static_cast<size_t>(kRecords));
  for (int i = 0; i < kRecords; ++i) ASSERT_EQ(labels[i], "N" + std::to_string(i));
  EXPECT_EQ(pages, static_cast<size_t>(kRecords / 40));
  // Per sheet: PAGE, *@e, the margin, then ten rows of JUSD, four pieces and the line end.
  EXPECT_EQ(lines, 1 + static_cast<size_t>(kRecords / 40) * (3 + 10 * 6));
}

// Layouts that the run's own test does not reach: short labels, copies that spill onto a new
// sheet, margins below zero, a label of no lines, and the bytes that the spool blanks.
TEST_F(LabelRunTest, SheetsFromOptionsAndData) {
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
           text(1, "nna" + blanks(7)) + text(11, "nna" + blanks(7)) + kEndOfLine +
           text(1, "Major 1   ") + text(11, "Major 1   ") + kEndOfLine +
           text(1, "Reus" + blanks(6)) + text(11, "Reus" + blanks(6)) + kEndOfLine +
           line("PAGE 3 ") + line("*@e") + line(" 0 ,, 0 ") + line("JUSD") +
           text(1, "nna" + blanks(7)) + text(11, "") + kEndOfLine + text(1, "Major 1   ") +
           text(11, "") + kEndOfLine + text(1, "Reus" + blanks(6)) + text(11, "") + kEndOfLine},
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
       line("PAGE 1 ") + line("*@e") + line(" 0 ,,-2 ") + line("JUSD") + text(-4, "Y" + blanks(7)) +
           kEndOfLine + line("JUSD") + text(-4, "Z" + blanks(7)) + kEndOfLine},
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
           text(4, blanks(3) + "Na  me" + blanks(7)) + kEndOfLine +
           text(4, "a b \x87  " + blanks(9)) + kEndOfLine},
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
TEST_F(LabelRunTest, FirstPositionBeyondASheetFallsOnTheSameSheet) {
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
      want += line("JUSD") + text(1, labels[row * 2]) +
              text(11, row * 2 + 1 < used ? labels[row * 2 + 1] : "") + kEndOfLine;
    }
    EXPECT_EQ(readFile(printed()), want);
  }
}

// PriEti goes back to 1 through the profile writer, which keeps every other line in place.
TEST_F(LabelRunTest, PriEtiIsResetInPlaceOrAddedToItsSection) {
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

// Records read ahead on a thread of their own give the labels of records read one after the
// other: over many batches, with copies and blank positions first, fields beyond the header's
// names, records that leave lines to the ones before, and a last record cut off by the end of
// the file.
TEST(LabelRunAheadTest, GivesWhatReadingOneRecordAfterTheOtherGives) {
  auto runIn = [](const std::string& folder, bool ahead) {
    testing::MailingInstallation inst =
        testing::writeMailingInstallation(folder, testing::MailingKind::kLabels, 777, 11);
    writeProfileValue(inst.workFolder + "QorMerge.ini", "MailMerge", "MaxCop", "2");
    writeProfileValue(inst.workFolder + "QorMerge.ini", "MailMerge", "PriEti", "5");
    // Far enough on that the records' storage has gone round.
    writeFile(inst.dataSource,
              readFile(inst.dataSource) +
                  "+Sra. Anna Vila\r\n-C. Nou, 1\r\n+2n\r\n+08001 Barcelona\r\n*\r\n"
                  "+Sr. Pere Puig\r\n*\r\n+a\r\n+b\r\n+c\r\n+d\r\n+e\r\n+f\r\n-g\r\n+g\r\n*h\r\n"
                  "+Sr. Cut Off\r\n-Carrer\r\n+17001 Girona");
    const std::map<std::string, std::string> env = inst.environment();
    SessionEnvironment session =
        setUpSession([&](const std::string& name) { return env.at(name); });
    const MergeOptions options = readMergeOptions(session.workFolder);
    const RunResult result = runLabels(session, options, ahead);
    return std::to_string(result.records) + " " + std::to_string(result.labels) + "\n" +
           readFile(inst.spoolPath());
  };
  testing::TempFolder dir;
  const std::string ahead = runIn(dir.path() + "ahead/", true);
  const std::string plain = runIn(dir.path() + "plain/", false);
  EXPECT_EQ(plain.substr(0, plain.find('\n')), "780 1560");
  EXPECT_TRUE(ahead == plain);
}

// Rows laid out apart on worker threads, each from the count of labels before it, give the
// bytes of one layout placing every label: across chunks and sheets, after skips, with copies
// that go on over rows and chunks, a last row left partial, records that keep lines of the ones
// before or give longer lines than a label shows, sheets that stay on the spool's own layout,
// and a spool cut after its first pages.
TEST(LabelRunAheadTest, RowsLaidOutApartGiveTheBytesOfOneLayout) {
  struct Case {
    const char* what;
    long records;
    Keys keys;
    int64_t keptPages = -1;
  };
  const Case cases[] = {
      {"copies over rows and chunks", 400, {{"MaxCop", "7"}, {"PriEti", "2"}}},
      {"skip of most of a sheet, last row partial", 1001, {{"PriEti", "23"}, {"PagCol", "4"}}},
      // 128 labels a sheet: chunks start on a sheet's first row.
      {"sheets ending with chunks", 2048, {{"PagFil", "32"}, {"PagCol", "4"}}},
      {"one record's copies over many chunks", 3, {{"MaxCop", "2000"}, {"PagCol", "5"}}},
      {"one column, labels of one line", 1500, {{"PagCol", "1"}, {"EtiLin", "1"}}},
      {"wide labels cut by the row, top margin 0",
       800,
       {{"EtiCar", "60"}, {"PagCol", "3"}, {"MarSup", "0"}, {"MaxCop", "2"}}},
      {"no copies", 300, {{"MaxCop", "0"}, {"PriEti", "5"}}},
      // The sheets below stay on the spool's own layout.
      {"top margin below 0", 900, {{"MarSup", "-3"}, {"MaxCop", "2"}}},
      // A page of fewer than 0 lines: each text line finds it used up and starts another.
      {"top margin beyond the sheet", 900, {{"MarSup", "-60"}}},
      {"labels of no lines", 600, {{"EtiLin", "0"}}},
      {"page longer than 16 bits", 700, {{"EtiLin", "200"}, {"PagFil", "200"}, {"PagCol", "2"}}},
      {"rows wider than a chunk", 500, {{"EtiCar", "300"}, {"PagCol", "50"}}},
      {"spool cut after its pages", 1200, {{"MaxCop", "3"}}, 9},
  };
  const std::string tail =
      "+Sra. Anna Vila\r\n-C. Nou, 1\r\n+2n\r\n+08001 Barcelona\r\n*\r\n"
      "+Sr. Pere Puig\r\n*\r\n"
      "+Sr. Nom Molt Llarg Que No Cap En Cap Etiqueta De Les Que Hi Ha          \r\n"
      "+Carrer de la Riera Alta de Sant Pere de les Puelles, 123, 4t 2a\r\n+\r\n*x\r\n"
      "+Sr. Cut Off\r\n-Carrer\r\n+17001 Girona";
  auto runIn = [&tail](const std::string& folder, const Case& c, bool ahead) {
    testing::MailingInstallation inst =
        testing::writeMailingInstallation(folder, testing::MailingKind::kLabels, c.records, 29);
    for (const auto& [key, value] : c.keys) {
      writeProfileValue(inst.workFolder + "QorMerge.ini", "MailMerge", key, value);
    }
    writeFile(inst.dataSource, readFile(inst.dataSource) + tail);
    const std::map<std::string, std::string> env = inst.environment();
    SessionEnvironment session =
        setUpSession([&](const std::string& name) { return env.at(name); });
    const MergeOptions options = readMergeOptions(session.workFolder);
    SpoolWatch watch;
    int kept = 0;
    watch.keptPages = c.keptPages;
    watch.kept = [&kept] { ++kept; };
    const RunResult result = runLabels(session, options, ahead, &watch);
    return std::to_string(result.records) + " " + std::to_string(result.labels) + " " +
           std::to_string(result.spoolPages) + " " + std::to_string(kept) + "\n" +
           readFile(inst.spoolPath());
  };
  testing::TempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string ahead = runIn(dir.path() + "ahead/", c, true);
    const std::string plain = runIn(dir.path() + "plain/", c, false);
    EXPECT_EQ(plain.substr(0, plain.find(' ')), std::to_string(c.records + 3));
    EXPECT_EQ(ahead.substr(0, ahead.find('\n')), plain.substr(0, plain.find('\n')));
    EXPECT_TRUE(ahead == plain);
  }
}

// Records read in blocks and taken apart on several workers give the labels of records read one
// after the other where the blocks split the data: records that leave lines to the ones after
// them across many blocks, lines that no field of the header sets, line ends of CR alone, lines
// longer than a data line (their records counted and the first named), and a last record
// without its line end.
TEST(LabelRunAheadTest, BlocksOfRecordsGiveTheLabelsOfOneReader) {
  const std::string longLine(kDataLineBytes + 100, 'w');
  // Record i sets only some of its lines, so that most lines come from records before it.
  auto sparse = [&](const std::string& header, const std::string& end, long records) {
    std::string data = header;
    for (long i = 0; i < records; ++i) {
      const std::string n = std::to_string(i);
      if (i % 7 == 0) data += "+Sr. Nom " + n + end;
      if (i % 3 == 0)
        data += "-Carrer " + n + end + "+pis " + n + end;
      else
        data += "+" + end;
      if (i % 11 == 0) data += "+0" + n + " Poble" + end;
      if (i % 997 == 0) data += "+" + longLine + end;
      if (i % 1301 == 5) data += longLine + end;  // not a field line, its record still cut
      data += i % 13 == 0 ? "*" + n + end : "*" + end;
    }
    return data + "+Sra. Darrera" + end + "*fi";
  };
  struct Case {
    const char* what;
    std::string data;
    Keys keys;
  };
  const std::string fiveLines = "+DES0\r\n+DES1\r\n+DES2\r\n+DES3\r\n+DES4\r\n*NIF\r\n";
  const Case cases[] = {
      {"lines kept from records before", sparse(fiveLines, "\r\n", 6000), {}},
      {"lines no field sets",
       sparse("+DES0\r\n+DES1\r\n*DES2\r\n", "\r\n", 5000),
       {{"PriEti", "4"}, {"MaxCop", "3"}}},
      {"line ends of CR alone",
       sparse("+DES0\r+DES1\r+DES2\r+DES3\r+DES4\r*NIF\r", "\r", 5000),
       {{"PagCol", "4"}, {"MaxCop", "2"}}},
      {"records of no fields",
       std::string(fiveLines) + std::string(9000, '*') + "\r\n*\r\n",
       {{"PagCol", "5"}}},
  };
  auto runIn = [](const std::string& folder, const Case& c, bool ahead) {
    testing::MailingInstallation inst =
        testing::writeMailingInstallation(folder, testing::MailingKind::kLabels, 1, 3);
    for (const auto& [key, value] : c.keys) {
      writeProfileValue(inst.workFolder + "QorMerge.ini", "MailMerge", key, value);
    }
    writeFile(inst.dataSource, c.data);
    const std::map<std::string, std::string> env = inst.environment();
    SessionEnvironment session =
        setUpSession([&](const std::string& name) { return env.at(name); });
    const MergeOptions options = readMergeOptions(session.workFolder);
    const RunResult result = runLabels(session, options, ahead);
    return std::to_string(result.records) + " " + std::to_string(result.labels) + " " +
           std::to_string(result.overlongRecords) + " " +
           std::to_string(result.firstOverlongRecord) + "\n" + readFile(inst.spoolPath());
  };
  testing::TempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string ahead = runIn(dir.path() + "ahead/", c, true);
    const std::string plain = runIn(dir.path() + "plain/", c, false);
    EXPECT_EQ(ahead.substr(0, ahead.find('\n')), plain.substr(0, plain.find('\n')));
    EXPECT_TRUE(ahead == plain);
  }
}

}  // namespace
}  // namespace qor
