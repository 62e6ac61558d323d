#include "merge/circular_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "testing/installation.h"

namespace qor {
namespace {

using testing::fileIsThere;
using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

TEST(LanguageFallbackTest, EveryLanguageMapsToOneTheTemplateHolds) {
  struct Case {
    const char* languages;
    const char* table;
  } cases[] = {
      {"", "GLGOCIGLGOCI"},          {"CAT", "CATCATCATCAT"},          {"SPA", "SPASPASPASPA"},
      {"CATSPA", "CATSPACATSPA"},    {"GLGOCI", "OCIGLGOCIGLG"},       {"GLGSPA", "SPAGLGSPASPA"},
      {"CATGLGOCI", "CATGLGOCIGLG"}, {"CATGLGOCISPA", "CATGLGOCISPA"}, {"SPACAT", "CATSPACATSPA"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(buildLanguageFallbackTable(c.languages), c.table) << c.languages;
  }
  const std::string table = "CATSPACATSPA";
  EXPECT_EQ(mapLanguage(table, "OCI"), "CAT");
  EXPECT_EQ(mapLanguage(table, "GLG"), "SPA");
  EXPECT_EQ(mapLanguage(table, "oci"), "");
  EXPECT_EQ(mapLanguage(table, "OCI "), "");
  EXPECT_EQ(mapLanguage(table, ""), "");
  EXPECT_EQ(mapLanguage(table, "   "), "");
}

TEST(DocumentPathTest, FollowsTheReferenceTable) {
  struct Case {
    const char* reference;
    const char* path;
  } cases[] = {
      {"I2004.123", "DOCUMENT\\UTI\\I20040123"},
      {"P2004.123", "DOCUMENT\\VER\\20040123"},
      {"R2004.123", "DOCUMENT\\VER\\R20040123"},
      {"V2004.000123", "DOCUMENT\\VER\\0020\\040123"},  // a first group of six digits
      {"V123456.7890", "DOCUMENT\\VER\\1234\\567890"},
      {"F2004.123", "DOCUMENT\\HOR\\20040123"},
      {"H2004.11/2", "DOCUMENT\\HOR\\2004\\0011"},
      {"E123456", "DOCUMENT\\EXP\\00123456"},
      {"E1234567890", "DOCUMENT\\EXP\\34567890"},
      {"NCLIENT-7", "DOCUMENT\\NOM\\NCLIENT-7"},
      {"C12", "DOCUMENT\\NOM\\C12"},
      {"T", "DOCUMENT\\NOM\\T"},
      {"A2004.5", "DOCUMENT\\REB\\20040005"},
      {"f2004.123", ""},
      {"X1", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(documentPathFromReference(c.reference), c.path) << c.reference;
  }
}

// A whole circular-letter run through the program, on a small installation.
class CircularRunTest : public ::testing::Test {
 protected:
  CircularRunTest() {
    writeFile(exe_.path() + "QORPRINT", "#!/bin/sh\nexit 0\n");
    ::chmod((exe_.path() + "QORPRINT").c_str(), 0755);
    writeFile(work_.path() + "TumoTerm.ini", "[Sistema]\r\nSortida=LPT1\r\nIdioma=GLG\r\n");
    writeFile(root_.path() + "Tumo.ini", "[Capcalera]\r\nMEM1=Qor, S.A.\r\nMEM3=Girona\r\n");
  }
  void options(const std::string& lines) {
    writeFile(work_.path() + "QorMerge.ini", "[MailMerge]\r\nOpcio=C\r\nCircular=T\r\n" + lines +
                                                 "Merge=" + work_.path() + "dades.txt\r\n");
  }
  void run() {
    testing::ProgramRun r = testing::runQorMergeProgram(
        work_.path(),
        {{"QORTMP", work_.path()}, {"QORROOT", root_.path()}, {"QOREXE", exe_.path()}});
    ASSERT_EQ(r.exitStatus, 0);
    ASSERT_EQ(r.standardOutput + r.standardError, "");
  }
  std::string spool() { return readFile(work_.path() + "qorprint.tmp"); }
  std::string correu() { return readFile(work_.path() + "QORPRINT.INI"); }
  // The lines of one letter of the template below: one text line with entry 0 on a page of 20.
  std::string letter(const std::string& send, const std::string& text) {
    return "SEND" + send +
           "\r\nPAGE 20 \r\n*@\r\n*e\r\n 0 ,, 0 \r\n 95 ,, 2 \r\n 1 ,, 0 \r\nJUSE\r\n" + " 0 ," +
           text + std::string(95 - text.size(), ' ') + ", 1 \r\n";
  }
  TempFolder work_, root_, exe_;
};

TEST_F(CircularRunTest, PrintsEachCompleteRecordInALanguageTheTemplateHolds) {
  writeFile(root_.path() + "TEXTOS/T.txt",
            "\x7fP20\r\n\x7fICAT\r\nHola @nom\r\n\x7fISPA\r\nHola @NOM (es)\r\n");
  writeFile(work_.path() + "dades.txt",
            "+DES0\r\n+DES1\r\n+DESMAIL\r\n+NOM\r\n*DESLANG\r\n"
            // OCI is not in the template: CAT, and CAT becomes the current language.
            "+F2004.123\r\n+Factura\r\n+  \r\n+Marta\r\n*OCI\r\n"
            // No DESLANG: the current language of the run, now CAT.
            "+\r\n+Rebut\r\n+\r\n*Pau\r\n"
            // A mail address raises the mail flag.
            "+P77\r\n+Pressupost\r\n+x@y.es\r\n+Llu\xa1s\r\n*SPA\r\n"
            // Cut off by the end of the file: written to merge.tmp but not printed.
            "+NAME\r\n+Desc\r\n-a\r\n");
  options("MaxCop=1\r\n");
  run();
  const std::string root = root_.path();
  EXPECT_EQ(spool(),
            "DEVICELPT1\r\n" +
                letter("  ," + root + "DOCUMENT\\HOR\\20040123,Factura", "Hola Marta") +
                letter("," + root + ",Rebut", "Hola Pau") +
                letter("x@y.es," + root + "DOCUMENT\\VER\\0077,Pressupost", "Hola Llu\xa1s (es)"));
  EXPECT_EQ(readFile(work_.path() + "merge.tmp"),
            "\x7f"
            "DES0\r\nNAME\xff\r\n\x7f"
            "DES1\r\nDesc\xff\r\n\x7f"
            "DESMAIL\r\na\r\n");
  EXPECT_EQ(correu(), "[Opcions]\r\nCorreu=S\r\n");
}

TEST_F(CircularRunTest, WritesTheRecordLetterheadAndDatesIntoMergeTmp) {
  // Only CAT in the template: the record's SPA prints in CAT, and the dates follow it.
  writeFile(root_.path() + "TEXTOS/T.txt", "\x7fICAT\r\n");
  writeFile(work_.path() + "dades.txt", "+NOM\r\n*DESLANG\r\n-Carrer 1\r\n+Girona\r\n*SPA\r\n");
  options("DatExp=20261220\r\nMaxCop=2\r\n");
  run();
  std::string expected =
      "\x7fNOM\r\nCarrer 1\r\nGirona\xff\r\n"
      "\x7f"
      "DESLANG\r\nSPA\xff\r\n"
      "\x7fMEM1\r\nQor, S.A.\xff\r\n\x7fMEM2\r\n\xff\r\n\x7fMEM3\r\nGirona\xff\r\n";
  for (int i = 4; i <= 8; ++i) expected += "\x7fMEM" + std::to_string(i) + "\r\n\xff\r\n";
  expected +=
      "\x7f"
      "FEC0\r\n20/12/2026\xff\r\n"
      "\x7f"
      "FEC1\r\n20/des/2026\xff\r\n"
      "\x7f"
      "FECHA\r\n20 de desembre del 2026\xff\r\n"
      "\x7f"
      "FEC3\r\nvint de desembre del 2026\xff\r\n"
      "\x7f"
      "FEC4\r\nvint de desembre del dos mil vint-i-sis\xff\r\n";
  EXPECT_EQ(readFile(work_.path() + "merge.tmp"), expected);
  EXPECT_EQ(spool(), "DEVICELPT1\r\n");  // the CAT section holds no text
  EXPECT_EQ(correu(), "[Opcions]\r\nCorreu=N\r\n");
}

TEST_F(CircularRunTest, AHeaderOnlySourceOrAMissingTemplatePrintNothing) {
  writeFile(work_.path() + "dades.txt", "+NOM\r\n*DESLANG\r\n");
  options("MaxCop=1\r\n");
  run();
  EXPECT_EQ(spool(), "DEVICELPT1\r\n");
  EXPECT_FALSE(fileIsThere(work_.path() + "merge.tmp"));

  // No template: every record still goes through, and merge.tmp holds the last one.
  writeFile(work_.path() + "dades.txt", "+NOM\r\n*DESMAIL\r\n+Anna\r\n*a@b.cat\r\n");
  run();
  EXPECT_EQ(spool(), "DEVICELPT1\r\n");
  EXPECT_TRUE(fileIsThere(work_.path() + "merge.tmp"));
  EXPECT_EQ(correu(), "[Opcions]\r\nCorreu=S\r\n");
}

}  // namespace
}  // namespace qor
