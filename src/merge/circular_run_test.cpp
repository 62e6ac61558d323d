#include "merge/circular_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <vector>

#include "merge/template_interpreter.h"
#include "settings/merge_options.h"
#include "settings/profile_file.h"
#include "settings/session.h"
#include "testing/installation.h"
#include "testing/mailing_generator.h"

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

// One merge.tmp entry of a single value line.
std::string entry(const std::string& name, const std::string& value) {
  return "\x7f" + name + "\r\n" + value + "\xff\r\n";
}

// The closing entries: the letterhead of the installation below, then the five date forms.
std::string closing(const std::vector<std::string>& dates) {
  std::string s = entry("MEM1", "Qor, S.A.") + entry("MEM2", "") + entry("MEM3", "Girona");
  for (int i = 4; i <= 8; ++i) s += entry("MEM" + std::to_string(i), "");
  const char* names[] = {"FEC0", "FEC1", "FECHA", "FEC3", "FEC4"};
  for (size_t i = 0; i < 5; ++i) s += entry(names[i], dates[i]);
  return s;
}

const std::vector<std::string> kDecember20 = {
    "20/12/2026", "20/des/2026", "20 de desembre del 2026", "vint de desembre del 2026",
    "vint de desembre del dos mil vint-i-sis"};

// An installation: the work folder with its profiles and the data source, the root folder with
// Tumo.ini and TEXTOS\, and a print program that does nothing.
class CircularRunTest : public ::testing::Test {
 protected:
  CircularRunTest() {
    writeFile(exe_.path() + "QORPRINT", "#!/bin/sh\nexit 0\n");
    ::chmod((exe_.path() + "QORPRINT").c_str(), 0755);
    terminal("CAT");
    userProfile("");
  }
  void terminal(const std::string& idioma) {
    writeFile(work_.path() + "TumoTerm.ini",
              "[Sistema]\r\nSortida=LPT1\r\nIdioma=" + idioma + "\r\n");
  }
  void userProfile(const std::string& usuari) {
    writeFile(root_.path() + "Tumo.ini",
              "[Capcalera]\r\nMEM1=Qor, S.A.\r\nMEM3=Girona\r\n[Usuari]\r\n" + usuari);
  }
  void options(const std::string& lines) {
    writeFile(work_.path() + "QorMerge.ini", "[MailMerge]\r\nOpcio=C\r\nCircular=T\r\n" + lines +
                                                 "Merge=" + work_.path() + "dades.txt\r\n");
  }
  void data(const std::string& bytes) { writeFile(work_.path() + "dades.txt", bytes); }
  void templateText(const std::string& bytes) { writeFile(root_.path() + "TEXTOS/T.txt", bytes); }
  void run() {
    std::remove((work_.path() + "merge.tmp").c_str());
    testing::ProgramRun r = testing::runQorMergeProgram(
        work_.path(),
        {{"QORTMP", work_.path()}, {"QORROOT", root_.path()}, {"QOREXE", exe_.path()}});
    ASSERT_EQ(r.exitStatus, 0);
    ASSERT_EQ(r.standardOutput + r.standardError, "");
  }
  std::string spool() { return readFile(work_.path() + "qorprint.tmp"); }
  std::string mergeTmp() { return readFile(work_.path() + "merge.tmp"); }
  std::string correu() { return readFile(work_.path() + "QORPRINT.INI"); }
  // One letter of a one-line text on a page of 20 lines, format entry 0.
  static std::string letter(const std::string& send, const std::string& text) {
    return "SEND" + send +
           "\r\nPAGE 20 \r\n*@\r\n*e\r\n 0 ,, 0 \r\n 95 ,, 2 \r\n 1 ,, 0 \r\nJUSE\r\n 0 ," + text +
           std::string(95 - text.size(), ' ') + ", 1 \r\n";
  }
  TempFolder work_, root_, exe_;
};

// Every requested language prints in a section that the template holds, by the fallback table
// built from the template's "I" lines.
TEST_F(CircularRunTest, PrintsEachCompleteRecordInALanguageTheTemplateHolds) {
  terminal("GLG");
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
  terminal("GLG");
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

TEST_F(CircularRunTest, RecordLanguagesFallBackToSectionsOfTheTemplate) {
  struct Case {
    std::vector<std::string> sections;
    const char* printed;  // for CAT, GLG, OCI and SPA in turn
  } cases[] = {
      {{}, ""},
      {{"CAT"}, "CATCATCATCAT"},
      {{"SPA"}, "SPASPASPASPA"},
      {{"CAT", "SPA"}, "CATSPACATSPA"},
      {{"SPA", "CAT"}, "CATSPACATSPA"},
      {{"GLG", "OCI"}, "OCIGLGOCIGLG"},
      {{"GLG", "SPA"}, "SPAGLGSPASPA"},
      {{"CAT", "GLG", "OCI"}, "CATGLGOCIGLG"},
      {{"OCI", "SPA", "GLG", "CAT"}, "CATGLGOCISPA"},
  };
  data("+NOM\r\n*DESLANG\r\n+a\r\n*CAT\r\n+b\r\n*GLG\r\n+c\r\n*OCI\r\n+d\r\n*SPA\r\n");
  options("MaxCop=1\r\n");
  for (const Case& c : cases) {
    std::string text = "\x7fP20\r\n";
    for (const std::string& code : c.sections) text += "\x7fI" + code + "\r\n" + code + "\r\n";
    templateText(text);
    run();
    std::string want = "DEVICELPT1\r\n";
    const std::string printed = c.printed;
    for (size_t at = 0; at < printed.size(); at += 3) want += letter(",,", printed.substr(at, 3));
    EXPECT_EQ(spool(), want) << text;
  }
}

// A "DESLANG" in small letters or with a trailing blank is none of the codes: that record and
// every later one without its own "DESLANG" print nothing, and the dates fall to Catalan.
TEST_F(CircularRunTest, AnUnknownRecordLanguageBlanksTheLanguageForTheRestOfTheRun) {
  templateText("\x7fP20\r\n\x7fICAT\r\nHola @NOM\r\n\x7fISPA\r\nHola @NOM (es)\r\n");
  terminal("GLG");
  options("DatExp=20261220\r\nMaxCop=1\r\n");
  for (const char* unknown : {"spa", "CAT "}) {
    SCOPED_TRACE(unknown);
    data(std::string("+NOM\r\n*DESLANG\r\n+Anna\r\n*SPA\r\n+Pau\r\n*") + unknown + "\r\n*Rosa\r\n");
    run();
    EXPECT_EQ(spool(), "DEVICELPT1\r\n" + letter(",,", "Hola Anna (es)"));
    EXPECT_EQ(mergeTmp(), entry("NOM", "Rosa") + closing(kDecember20));
  }
}

// The SEND line: the archive path from "DES0" behind the root folder (none without the field),
// the description from "DES1", both from the last line of their field.
TEST_F(CircularRunTest, SendLinesCarryTheDocumentOfEachRecord) {
  templateText("\x7fP20\r\n\x7fICAT\r\nDoc\r\n");
  options("MaxCop=1\r\n");
  struct Case {
    const char* des0;
    const char* path;
  } cases[] = {
      {"I2004.123", "DOCUMENT\\UTI\\I20040123"},
      {"P77", "DOCUMENT\\VER\\0077"},
      {"R5.6", "DOCUMENT\\VER\\R00050006"},
      {"V123456.7890", "DOCUMENT\\VER\\1234\\567890"},
      {"F12", "DOCUMENT\\HOR\\0012"},
      {"H2004.11/2", "DOCUMENT\\HOR\\2004\\0011"},
      {"E123", "DOCUMENT\\EXP\\00000123"},
      {"Nabc", "DOCUMENT\\NOM\\Nabc"},
      {"C1", "DOCUMENT\\NOM\\C1"},
      {"T", "DOCUMENT\\NOM\\T"},
      {"A7", "DOCUMENT\\REB\\0007"},
      {"p77", ""},
      {"", ""},
  };
  std::string records = "+DES1\r\n*DES0\r\n";
  std::string want = "DEVICELPT1\r\n";
  for (const Case& c : cases) {
    records += std::string("+d") + c.des0 + "\r\n*" + c.des0 + "\r\n";
    want += letter("," + root_.path() + c.path + ",d" + c.des0, "Doc");
  }
  // Several lines: the last one counts. A record without "DES0" has no path at all.
  records += "-X1\r\n+Avis\r\n-R9\r\n*P5\r\n*Nota\r\n";
  want += letter("," + root_.path() + "DOCUMENT\\VER\\0005,Avis", "Doc") + letter(",,Nota", "Doc");
  data(records);
  run();
  EXPECT_EQ(spool(), want);
}

// The data source is exported from other programs: its values cannot add parts or lines to a
// SEND line. Its three parts lose their control bytes, the address and the path their commas;
// the description keeps its commas.
TEST_F(CircularRunTest, ValuesCannotForgeASendLine) {
  templateText("\x7fP20\r\n\x7fICAT\r\nDoc\r\n");
  options("MaxCop=1\r\n");
  data(
      "+DESMAIL\r\n+DES0\r\n*DES1\r\n"
      "+evil@example.net,PRIVAT\\NOMINES.PDF\r\n+N0001\r\n*Carta\r\n"
      "+a@b.cat\tx\r\n+N\x01X,\x7fY\r\n*Carta\nSENDx@y.cat,PRIVAT\\CLAUS,Avis, 2a part\r\n"
      "+joan@example.cat\r\n+N7\r\n*Factura, mar\x87\r\n");
  run();
  const std::string nom = root_.path() + "DOCUMENT\\NOM\\";
  EXPECT_EQ(spool(),
            "DEVICELPT1\r\n" +
                letter("evil@example.net PRIVAT\\NOMINES.PDF," + nom + "N0001,Carta", "Doc") +
                letter("a@b.cat x," + nom + "N X  Y,Carta SENDx@y.cat,PRIVAT\\CLAUS,Avis, 2a part",
                       "Doc") +
                letter("joan@example.cat," + nom + "N7,Factura, mar\x87", "Doc"));
}

// A value line that begins with byte 127 would be a name line in merge.tmp, ahead of the
// letterhead and the dates: a record could then print its own in their place.
TEST_F(CircularRunTest, ValuesCannotReplaceTheLetterheadOrTheDates) {
  templateText("\x7fP20\r\n\x7fICAT\r\n@MEM1 @FEC0\r\n");
  options("DatExp=20261220\r\nMaxCop=1\r\n");
  data(
      "+NOM\r\n+OBS\r\n*NOTA\r\n"
      "+Anna\r\n-\x7fMEM1\r\n+Forged, S.L.\r\n-\x7f"
      "FEC0\r\n*01/01/1999\r\n");
  run();
  EXPECT_EQ(spool(), "DEVICELPT1\r\n" + letter(",,", "Qor, S.A. 20/12/2026"));
  EXPECT_EQ(mergeTmp(), entry("NOM", "Anna") + "\x7fOBS\r\n MEM1\r\nForged, S.L.\xff\r\n" +
                            "\x7fNOTA\r\n FEC0\r\n01/01/1999\xff\r\n" + closing(kDecember20));
}

TEST_F(CircularRunTest, MailAddressesAndCopies) {
  templateText("\x7fP20\r\n\x7fICAT\r\nHola @NOM\r\n");
  const std::string source = "+DESMAIL\r\n*NOM\r\n+   \r\n*Anna\r\n+\r\n*Pau\r\n";
  struct Case {
    const char* maxCop;
    std::string data;
    std::string letters;
    const char* correu;
  } cases[] = {
      // Blanks are an address for the SEND line but ask for no mail.
      {"1", source, letter("   ,,", "Hola Anna") + letter(",,", "Hola Pau"), "N"},
      // Copies follow each other record by record; 2.5 is 2 copies.
      {"2.5", source,
       letter("   ,,", "Hola Anna") + letter("   ,,", "Hola Anna") + letter(",,", "Hola Pau") +
           letter(",,", "Hola Pau"),
       "N"},
      {"0", source + "+x@y.cat\r\n*Rosa\r\n", "", "S"},
      // The cut-off record is not printed, but its address was read and asks for mail.
      {"1", source + "+x@y.cat\r\n", letter("   ,,", "Hola Anna") + letter(",,", "Hola Pau"), "S"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxCop);
    options(std::string("MaxCop=") + c.maxCop + "\r\n");
    data(c.data);
    run();
    EXPECT_EQ(spool(), "DEVICELPT1\r\n" + c.letters);
    EXPECT_EQ(correu(), std::string("[Opcions]\r\nCorreu=") + c.correu + "\r\n");
  }
}

// Every field of the record as read in letter mode, names byte for byte, then the closing.
TEST_F(CircularRunTest, MergeTmpHoldsTheFieldsAsRead) {
  templateText("\x7fICAT\r\n");
  options("DatExp=20261220\r\nMaxCop=1\r\n");
  data(
      "+nom\r\n+Adre\x87"
      "a\r\n+Buit\r\n+Marca\r\n+Blanc\r\n*Fi\r\n"
      // 255 and LF at the end go; two lines; an empty last line; a line that begins with
      // 127, which begins with a blank in merge.tmp; an empty line that is a field of its own.
      "+Anna\xff\n\r\n-C/ Major\r\n+Girona\r\n+\r\n+\x7f"
      "Fals\r\n\r\n*x\r\n");
  run();
  EXPECT_EQ(mergeTmp(), entry("nom", "Anna") + "\x7f" + "Adre\x87" + "a\r\nC/ Major\r\n" +
                            "Girona\xff\r\n" + entry("Buit", "") + entry("Marca", " Fals") +
                            entry("Blanc", "") + entry("Fi", "x") + closing(kDecember20));
}

// The five date forms under the date order and separator of Tumo.ini, and the day spelt out
// ahead of the long date; the same cuts whatever the order.
TEST_F(CircularRunTest, DateFormsFollowTheDateSettings) {
  templateText("\x7fICAT\r\n");
  data("*NOM\r\n*Anna\r\n");
  struct Case {
    const char* settings;
    const char* datExp;
    std::vector<std::string> dates;
  } cases[] = {
      {"DatOrdre=AMD\r\nDatCaracter=-\r\n",
       "20261220",
       {"2026-12-20", "2026-des-20", "2026 de desembre del 20", "vint de desembre del 20",
        "vint de desembre d dos mil vint-i-sis"}},
      {"",
       "20260405",
       {"5/4/2026  ", "5/abr/2026 ", "5 d'abril del 2026", "cinc d'abril del 2026",
        "cinc d'abril del dos mil vint-i-sis"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.datExp);
    userProfile(c.settings);
    options(std::string("DatExp=") + c.datExp + "\r\nMaxCop=1\r\n");
    run();
    EXPECT_EQ(mergeTmp(), entry("NOM", "Anna") + closing(c.dates));
  }
}

// Sources that give no record: the spool has its DEVICE line alone and merge.tmp never appears.
TEST_F(CircularRunTest, NoRecordNoLetter) {
  templateText("\x7fICAT\r\nHola\r\n");
  options("MaxCop=1\r\n");
  ::mkdir((work_.path() + "dades.txt").c_str(), 0700);  // a folder cannot be read
  run();
  EXPECT_EQ(spool(), "DEVICELPT1\r\n");
  EXPECT_FALSE(fileIsThere(work_.path() + "merge.tmp"));
  EXPECT_EQ(correu(), "[Opcions]\r\nCorreu=N\r\n");
  ::rmdir((work_.path() + "dades.txt").c_str());

  data("+DESMAIL\r\n+NOM\r\n");  // a header without its record end
  run();
  EXPECT_EQ(spool(), "DEVICELPT1\r\n");
  EXPECT_FALSE(fileIsThere(work_.path() + "merge.tmp"));
}

// A record made to blow its letter up (a value that refers to its own field, a line of a
// megabyte) gives a letter of what its lines are bounded to, and the print program is told
// which record it was; the records around it print as ever.
TEST_F(CircularRunTest, ARecordThatWouldBlowItsLetterUpIsBoundedAndTold) {
  writeFile(exe_.path() + "QORPRINT", "#!/bin/sh\necho \"$QORMERGE_RUN\" > \"$QORTMP/run.txt\"\n");
  templateText("\x7fP66\r\n\x7fICAT\r\n@F\r\n");
  options("MaxCop=1\r\n");
  const std::string normal = "+Anna\r\n*curt\r\n";
  data("+NOM\r\n*F\r\n" + normal + normal);
  run();
  const std::string twoLetters = spool();
  EXPECT_EQ(readFile(work_.path() + "run.txt").find("overlong"), std::string::npos);

  for (const std::string& hostile :
       {"+Luis\r\n*" + std::string(500, 'x') + "@F \r\n",
        "+Luis\r\n*" + std::string(1 << 20, 'y') + "\r\n"}) {
    data("+NOM\r\n*F\r\n" + normal + hostile + normal);
    run();
    const std::string written = spool();
    // The first letter is as before; the hostile one holds at most what its line is bounded to.
    EXPECT_EQ(written.substr(0, twoLetters.size() / 2), twoLetters.substr(0, twoLetters.size() / 2));
    EXPECT_LT(written.size(), twoLetters.size() + 3 * kSubstitutedLineBytes);
    EXPECT_NE(readFile(work_.path() + "run.txt").find(" overlong=1 first-overlong=3"),
              std::string::npos)
        << readFile(work_.path() + "run.txt");
  }
}

// Records read ahead on a thread of their own give the letters, merge.tmp, mail flag and language
// of records read one after the other: over many batches of records in four languages, with
// copies, and with a last record cut off by the end of the file.
TEST(CircularRunAheadTest, GivesWhatReadingOneRecordAfterTheOtherGives) {
  struct Result {
    std::string spool, mergeTmp, idioma;
    bool mailFlag = false;
  };
  auto runIn = [](const std::string& folder, bool ahead) {
    testing::MailingInstallation inst =
        testing::writeMailingInstallation(folder, testing::MailingKind::kLetters, 333, 7);
    writeProfileValue(inst.workFolder + "QorMerge.ini", "MailMerge", "MaxCop", "2");
    writeFile(inst.dataSource, readFile(inst.dataSource) + "+F9\r\n+Cut off\r\n+a@b.cat\r\n+GLG");
    const std::map<std::string, std::string> env = inst.environment();
    SessionEnvironment session =
        setUpSession([&](const std::string& name) { return env.at(name); });
    const MergeOptions options = readMergeOptions(session.workFolder);
    Result r;
    r.mailFlag =
        runCircularLetters(session, options, readLetterhead(env.at("QORROOT")), ahead).mailFlag;
    r.spool = readFile(inst.spoolPath());
    // The SEND lines name archive paths under the root folder, which differs between the runs.
    for (size_t at = 0; (at = r.spool.find(env.at("QORROOT"), at)) != std::string::npos;) {
      r.spool.replace(at, env.at("QORROOT").size(), "\\ROOT\\");
    }
    r.mergeTmp = readFile(inst.mergeFilePath());
    r.idioma = session.Idioma;
    return r;
  };
  TempFolder dir;
  const Result ahead = runIn(dir.path() + "ahead/", true);
  const Result plain = runIn(dir.path() + "plain/", false);
  EXPECT_GT(plain.spool.size(), 1000000u);
  EXPECT_TRUE(ahead.spool == plain.spool);
  EXPECT_EQ(ahead.mergeTmp, plain.mergeTmp);
  EXPECT_EQ(ahead.mailFlag, plain.mailFlag);
  EXPECT_EQ(ahead.idioma, plain.idioma);
}

// Letters laid out on worker threads give the bytes of letters laid out one after the other, on
// templates that carry state from letter to letter: definitions read after the lines that use
// them (the first letter differs from the rest), vertical positions before and after the first
// text line, includes that end a document or nest, short pages with headers, a language whose
// section prints nothing, copies, and a last record cut off by the end of the file.
TEST(CircularRunAheadTest, LettersLaidOutOnWorkersGiveTheBytesOfOneThread) {
  const std::string d = "\x7f";
  const std::string crlf = "\r\n";
  const std::string generated = testing::mailingLetterTemplate();
  struct Case {
    const char* name;
    std::string letter;
    std::string footer;  // PEU.txt, empty to keep the generated one
    std::string copies;
  };
  const Case cases[] = {
      {"generated", generated, "", "1"},
      {"vertical position first", "@.5" + crlf + generated + "@.40" + crlf + "\x04@MEM1" + crlf,
       "", "2"},
      {"late definitions and includes",
       d + "P30" + crlf + d + "S2" + crlf + d + "ICAT" + crlf + "\x04" "Abans de definir @MEM1" +
           crlf + d + "IGLG" + crlf + "\x02" "Antes de definir" + crlf + d +
           "1070  4A" + crlf + d + "2060 -3N" + crlf + d + "3050  0C" + crlf + "#+PEU" + crlf +
           d + "ICAT" + crlf + "\x03" "Despr\x82s: @DES1" + crlf + generated + "@+PEU2" + crlf,
       "", "1"},
      {"short pages, a silent language, nested includes",
       d + "P14" + crlf + d + "LCap\x87" "alera" + crlf + d + "ICAT" + crlf + generated + d +
           "ISPA" + crlf + "@+PEU2" + crlf,
       d + "4040  2I" + crlf + "\x05@MEM2 \x10negreta\x10 @MEM3" + crlf + "@.3" + crlf + "#+PEU3" +
           crlf + "\x05@MEM4" + crlf,
       "3"},
  };
  auto runIn = [](const std::string& folder, const Case& c, bool ahead) {
    testing::MailingInstallation inst =
        testing::writeMailingInstallation(folder, testing::MailingKind::kLetters, 300, 11);
    writeProfileValue(inst.workFolder + "QorMerge.ini", "MailMerge", "MaxCop", c.copies);
    writeFile(inst.rootFolder + "TEXTOS/CARTA.txt", c.letter);
    const std::string footer = readFile(inst.rootFolder + "TEXTOS/PEU.txt");
    writeFile(inst.rootFolder + "TEXTOS/PEU2.txt",
              c.footer.empty() ? "\x7f" "ICAT\r\n\x03@MEM5\r\n@+PEU\r\n" : c.footer);
    writeFile(inst.rootFolder + "TEXTOS/PEU3.txt", footer + "\x02@DES1\r\n@.9\r\n");
    writeFile(inst.dataSource, readFile(inst.dataSource) + "+F9\r\n+Cut off\r\n+a@b.cat\r\n+GLG");
    const std::map<std::string, std::string> env = inst.environment();
    SessionEnvironment session =
        setUpSession([&](const std::string& name) { return env.at(name); });
    const MergeOptions options = readMergeOptions(session.workFolder);
    const RunResult result =
        runCircularLetters(session, options, readLetterhead(env.at("QORROOT")), ahead);
    std::string spool = readFile(inst.spoolPath());
    for (size_t at = 0; (at = spool.find(env.at("QORROOT"), at)) != std::string::npos;) {
      spool.replace(at, env.at("QORROOT").size(), "\\ROOT\\");
    }
    return std::make_pair(spool, result);
  };
  TempFolder dir;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = dir.path() + std::to_string(++n);
    const auto [aheadSpool, ahead] = runIn(folder + "/ahead/", c, true);
    const auto [plainSpool, plain] = runIn(folder + "/plain/", c, false);
    EXPECT_GT(plainSpool.size(), 100000u);
    EXPECT_TRUE(aheadSpool == plainSpool);
    EXPECT_EQ(ahead.spoolPages, plain.spoolPages);
    EXPECT_EQ(ahead.spoolDocuments, plain.spoolDocuments);
    EXPECT_EQ(ahead.spoolMailed, plain.spoolMailed);
    EXPECT_EQ(ahead.documentLanguages, plain.documentLanguages);
    EXPECT_EQ(ahead.letters, plain.letters);
    EXPECT_EQ(ahead.overlongRecords, plain.overlongRecords);
  }
}

}  // namespace
}  // namespace qor
