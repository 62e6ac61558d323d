/*
 * Checks what readPrintSettings and printDestination make of a QORPRINT.INI, using real files
 * under a temporary folder. Apart from the first test, which leaves the profile out, each one
 * writes it with CRLF line ends, reads it back and compares the resulting fields. Letters outside
 * ASCII are written as CP850 byte escapes and expected back as the same bytes, since the settings
 * hold CP850 text.
 */
#include "print/print_settings.h"

#include <gtest/gtest.h>

#include <map>

#include "testing/installation.h"

namespace qor {
namespace {

using testing::writeFile;

// GoogleTest builds a new fixture for each test, so no profile or body file carries over from one
// test to the next.
class PrintSettingsTest : public ::testing::Test {
 protected:
  // The closing slash is needed: readPrintSettings appends "QORPRINT.INI" straight to the folder
  // it is given.
  std::string work() const { return folder_.path() + "work/"; }
  std::string root() const { return folder_.path() + "root/"; }
  testing::TempFolder folder_;
};

TEST_F(PrintSettingsTest, AMissingProfileAsksForPrintingAlone) {
  PrintSettings s = readPrintSettings(work(), root());
  EXPECT_FALSE(s.mail);
  EXPECT_FALSE(s.archive);
  EXPECT_FALSE(s.printMailed);
  EXPECT_EQ(s.server, "");
  // The default depends on the machine's cores, so only its lower bound can be checked.
  EXPECT_GE(s.workers, 1);
  EXPECT_EQ(s.connections, 4);
  EXPECT_FALSE(s.plainText);
  EXPECT_EQ(printDestination(work(), "LPT1"), "LPT1");
}

TEST_F(PrintSettingsTest, ReadsEveryKeyOfItsSections) {
  // Mixes in the looser spellings a profile may have: a lower-case device key, blanks around its
  // "=" and after its value, and a lower-case "s" as a yes.
  writeFile(work() + "QORPRINT.INI",
            "[Opcions]\r\nCorreu=S\r\n"
            "[Impressores]\r\nlpt1 = oficina \r\nL2=ipps://printer.example:631/ipp/print\r\n"
            "[Correu]\r\nServidor=smtp://127.0.0.1:2525\r\nRemitent=Fran\x87oise <f@x.cat>\r\n"
            "Text=Benvolgut client, us enviem la carta.\r\nCredencials=/etc/qor/smtp\r\n"
            "Imprimir=s\r\nTreballadors=3\r\nConnexions=2\r\nTextPla=s\r\n"
            "[Arxiu]\r\nDesa=S\r\n");
  PrintSettings s = readPrintSettings(work(), root());
  EXPECT_TRUE(s.plainText);
  EXPECT_TRUE(s.mail);
  EXPECT_EQ(s.server, "smtp://127.0.0.1:2525");
  EXPECT_EQ(s.fromCp850, "Fran\x87oise <f@x.cat>");
  EXPECT_EQ(s.bodyCp850, "Benvolgut client, us enviem la carta.");
  EXPECT_EQ(s.credentialsFile, "/etc/qor/smtp");
  EXPECT_TRUE(s.printMailed);
  EXPECT_EQ(s.workers, 3);
  EXPECT_EQ(s.connections, 2);
  EXPECT_TRUE(s.archive);
  // The key was written as "lpt1": the lookup ignores case, and the blanks around "oficina" are
  // gone.
  EXPECT_EQ(printDestination(work(), "LPT1"), "oficina");
  EXPECT_EQ(printDestination(work(), "L2"), "ipps://printer.example:631/ipp/print");
  EXPECT_EQ(printDestination(work(), "L3"), "L3");
}

TEST_F(PrintSettingsTest, TextIsTheBodyOrTheFileOfTheRootFolderItNames) {
  // \x1a is the DOS end-of-file mark, so "brossa" after it must not reach the body. The literal is
  // split there because "b" is a hex digit and would be read as part of the escape; "Gr\x85"
  // "cies." below is split for its "c".
  writeFile(root() + "CORREU/COS.TXT",
            "Benvolgut,\r\nLa carta va adjunta.\r\n\x1a"
            "brossa");
  struct Case {
    std::string text;
    std::string body;
  } cases[] = {
      {"CORREU\\COS.TXT", "Benvolgut,\r\nLa carta va adjunta.\r\n"},
      {"correu\\cos.txt", "Benvolgut,\r\nLa carta va adjunta.\r\n"},
      {"Bon dia, us enviem la carta.", "Bon dia, us enviem la carta."},
      {"Gr\x85" "cies.", "Gr\x85" "cies."},
      // A file that gives no body is never the body: neither a missing one, nor one outside
      // the root folder.
      {"CORREU\\ALTRE.TXT", ""},
      {"..\\work\\QORPRINT.INI", ""},
  };
  // The profile is written anew for each case, so Text is the one key set; the text is printed on
  // failure to tell which case broke.
  for (const Case& c : cases) {
    writeFile(work() + "QORPRINT.INI", "[Correu]\r\nText=" + c.text + "\r\n");
    EXPECT_EQ(readPrintSettings(work(), root()).bodyCp850, c.body) << c.text;
  }
}

TEST_F(PrintSettingsTest, BodiesPerLanguageAndTheRepeatWindow) {
  writeFile(root() + "CORREU/ES.TXT", "Estimado cliente:\r\n");
  // TextGLG names a file that is not created, and TextCAT is left out: neither may appear in the
  // map, while the inline TextOCI and the file behind TextSPA both do.
  writeFile(work() + "QORPRINT.INI",
            "[Correu]\r\nText=Bon dia.\r\nTextSPA=CORREU\\ES.TXT\r\nTextOCI=Bon jorn.\r\n"
            "TextGLG=CORREU\\GL.TXT\r\nDiesRepeticio=30\r\n");
  PrintSettings s = readPrintSettings(work(), root());
  EXPECT_EQ(s.bodyCp850, "Bon dia.");
  // A language whose file gives no body has none of its own: the check before mail says so.
  EXPECT_EQ(s.languageBodiesCp850, (std::map<std::string, std::string>{
                                       {"OCI", "Bon jorn."}, {"SPA", "Estimado cliente:\r\n"}}));
  EXPECT_EQ(s.repeatDays, 30);
  EXPECT_EQ(s.perMinute, 0);
  EXPECT_EQ(s.perDay, 0);
  // This profile replaces the earlier one, whose missing limits had just been read as 0, no limit.
  writeFile(work() + "QORPRINT.INI", "[Correu]\r\nPerMinut=30\r\nPerDia=10000\r\n");
  EXPECT_EQ(readPrintSettings(work(), root()).perMinute, 30);
  EXPECT_EQ(readPrintSettings(work(), root()).perDay, 10000);
  // An empty value keeps the default of 7 days, while a written 0 stays 0 and a negative number is
  // raised to 0, unlike the counts in the next test.
  for (const auto& [value, days] : std::map<std::string, int>{{"", 7}, {"0", 0}, {"-3", 0}}) {
    writeFile(work() + "QORPRINT.INI", "[Correu]\r\nDiesRepeticio=" + value + "\r\n");
    EXPECT_EQ(readPrintSettings(work(), root()).repeatDays, days) << value;
  }
}

// Holds for the low side and for text that is no number; a count over the maximum is cut to it
// instead, so 65 connections would give 64.
TEST_F(PrintSettingsTest, CountsOutsideTheirRangeTakeTheDefault) {
  for (const char* value : {"0", "-2", "tres", ""}) {
    writeFile(work() + "QORPRINT.INI", std::string("[Correu]\r\nConnexions=") + value + "\r\n");
    EXPECT_EQ(readPrintSettings(work(), root()).connections, 4) << value;
  }
}

}  // namespace
}  // namespace qor
