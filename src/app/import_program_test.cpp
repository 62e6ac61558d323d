/*
 * Tests the converter by the files it leaves, the exact messages it gives and its exit status.
 * Most tests call runImport in this process through run(), which collects both streams in an
 * Outcome; one starts the installed program through the shell to see the real exit status. Inputs
 * are written byte by byte into a temporary folder, since line ends, code page 850 characters and
 * control bytes are what is being converted. Several tests reuse an output file on purpose, to
 * show what happens to its old content.
 */
#include "app/import_program.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/version.h"
#include "testing/faults.h"
#include "testing/installation.h"

namespace qor {
namespace {

using testing::folderEntries;
using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

struct Outcome {
  // No command returns -1, so a status that was never set cannot pass for a result.
  int status = -1;
  std::string out;
  std::string err;
};

// Progress is off unless asked for, so `err` holds messages alone and can be compared whole.
Outcome run(const std::vector<std::string>& args, bool terminal = false) {
  std::ostringstream out, err;
  Outcome r;
  r.status = runImport(args, out, err, terminal);
  r.out = out.str();
  r.err = err.str();
  return r;
}

TEST(ImportProgramTest, HelpVersionAndUsageErrors) {
  const Outcome help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("data letters|labels INPUT.csv OUTPUT"), std::string::npos);
  EXPECT_EQ(run({"--version"}).out, std::string("qorimport ") + kQorVersion + "\n");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Each message is the start of what is expected. Option errors come from the parser before the
  // command words are looked at, which is why rows such as --encoding ebcdic need no command.
  const Case cases[] = {
      {{}, "qorimport: a command is needed\nusage:"},
      {{"data", "letters", "in.csv"}, "qorimport: unknown command \"data letters\" or wrong"},
      {{"--delimiter", "|", "data", "letters", "a", "b"}, "qorimport: --delimiter takes"},
      {{"--encoding", "ebcdic"}, "qorimport: --encoding takes utf-8"},
      {{"--map", "DES2"}, "qorimport: --map takes FIELD=COLUMN"},
      {{"--map"}, "qorimport: --map needs a value"},
      {{"--frobnicate"}, "qorimport: unknown option --frobnicate"},
      {{"--words", "IMPORT"}, "qorimport: --words takes COLUMN=FIELD"},
      {{"--language", "cat"}, "qorimport: --language takes CAT, GLG, OCI or SPA"},
      {{"data", "words", "a", "b"}, "qorimport: data words needs --words COLUMN=FIELD"},
      {{"--words", "A=B", "data", "labels", "a", "b"}, "qorimport: --words is for letters"},
      {{"--template", "T", "data", "letters", "a", "b"}, "qorimport: --template goes with"},
  };
  for (const Case& c : cases) {
    const Outcome r = run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.substr(0, c.message.size()), c.message);
  }
}

TEST(ImportProgramTest, ImportsWithOptionsAnywhereAndReportsInTheUsualForm) {
  TempFolder folder;
  const std::string in = folder.path() + "llista.csv";
  const std::string out = folder.path() + "ETIQ.TXT";
  // The literal is split after \xA7 because the "a" that follows is a hexadecimal digit and would
  // be read as part of the escape.
  writeFile(in,
            "Codi;Nom;Adre\xC3\xA7"
            "a\r\nC1;Anna;Riera \xE2\x80\x94 1\r\n");
  // Options stand before, between and after the file names, and --map is given both with a space
  // and with "=".
  const Outcome ok =
      run({"data", "labels", "--map", "DES0=Codi", in, out, "--map=DES1=Nom", "--map",
           "DES2=Adre\xC3\xA7"
           "a",
           "--translit"});
  EXPECT_EQ(ok.status, 0) << ok.err;
  // The first record holds the field names. "+" marks a field with more to follow and "*" the last
  // of its record, so DES2 and the address carry the star.
  EXPECT_EQ(readFile(out), "+DES0\r\n+DES1\r\n*DES2\r\n+C1\r\n+Anna\r\n*Riera -- 1\r\n");
  EXPECT_EQ(ok.out, "qorimport: " + out + ": 1 record(s) written\n");
  // Positions are row and field, not character: the dash is in row 2, field 3. The missing fields
  // are reported for row 1, where the names are.
  EXPECT_EQ(ok.err, "qorimport: " + in +
                        ":1: warning: no field DES3, DES4: labels leave those lines "
                        "empty; name the columns that hold them with --map DES0=COLUMN and so on\n"
                        "qorimport: " +
                        in +
                        ":2:3: warning: \"\xE2\x80\x94\" is written as \"--\", the "
                        "closest character code page 850 has\n");

  // Bad rows: every one reported, exit 1, and the old output stays.
  writeFile(in, "A,B\nx,y,z\n1,\xE2\x82\xAC\n");
  const Outcome bad = run({"data", "letters", in, out});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err.find("qorimport: " + in + ":2:3: error: the row has 3 fields"), 0u);
  EXPECT_NE(bad.err.find(in + ":3:2: error: \"\xE2\x82\xAC\""), std::string::npos);
  EXPECT_NE(bad.err.find("qorimport: " + out + ": nothing written"), std::string::npos);
  EXPECT_EQ(readFile(out), "+DES0\r\n+DES1\r\n*DES2\r\n+C1\r\n+Anna\r\n*Riera -- 1\r\n");

  // A file that is not there, and a folder that cannot take the output.
  EXPECT_EQ(run({"data", "letters", folder.path() + "none.csv", out}).status, 2);
  const Outcome noFolder = run({"data", "letters", in, folder.path() + "no/such/out.txt"});
  EXPECT_EQ(noFolder.status, 2);
  // 11 is the length of "qorimport: ", so the comparison covers the prefix and the folder's path.
  EXPECT_EQ(noFolder.err.substr(0, 11 + folder.path().size()), "qorimport: " + folder.path());
  // A full listing also shows that the failed runs left no partial or temporary file behind.
  EXPECT_EQ(folderEntries(folder.path()), (std::vector<std::string>{"ETIQ.TXT", "llista.csv"}));
}

// The words of an amount follow the section of the template each letter prints in.
TEST(ImportProgramTest, AmountsInWordsInTheLanguageOfTheTemplatesSection) {
  TempFolder folder;
  const std::string p = folder.path();
  writeFile(p + "f.csv", "DES0;IMPORT;DESLANG\r\nF-1;21;GLG\r\n");
  // There is no GLG section, so the Galician record prints in the Spanish one, and 21 must become
  // "veintiuno".
  writeFile(p + "FACTURA.txt", "\x7FICAT\r\n@IMPORTLL\r\n\x7FISPA\r\n@IMPORTLL\r\n");
  const Outcome spanish = run({"data", "letters", "--words", "IMPORT=IMPORTLL", "--template",
                               p + "FACTURA.txt", p + "f.csv", p + "F.TXT"});
  EXPECT_EQ(spanish.status, 0) << spanish.err;
  // The new field goes last, so it takes the star, and DESLANG, last until now, gets a plus.
  EXPECT_EQ(readFile(p + "F.TXT"),
            "+DES0\r\n+IMPORT\r\n+DESLANG\r\n*IMPORTLL\r\n+F-1\r\n+21\r\n+GLG\r\n*veintiuno\r\n");
  // Without a template the record's own DESLANG decides, and the same 21 is written in Galician.
  // The input is the file just made, so the words become a further field after IMPORTLL.
  const Outcome galician = run({"data", "words", "--words", "IMPORT=LL", p + "F.TXT", p + "G.TXT"});
  EXPECT_EQ(galician.status, 0) << galician.err;
  EXPECT_NE(readFile(p + "G.TXT").find("*vinte e um\r\n"), std::string::npos);
  const Outcome noTemplate = run({"data", "words", "--words", "IMPORT=LL", "--template",
                                  p + "none.txt", p + "F.TXT", p + "H.TXT"});
  EXPECT_EQ(noTemplate.status, 2);
  EXPECT_EQ(noTemplate.err.rfind("qorimport: " + p + "none.txt: error: the template cannot", 0),
            0u);
}

TEST(ImportProgramTest, ExportAndTemplateCommands) {
  TempFolder folder;
  const std::string data = folder.path() + "DADES.TXT";
  // Byte 80 is a capital C with cedilla in code page 850, which is C3 87 in UTF-8.
  writeFile(data, "+NOM\r\n*CIUTAT\r\n+Anna\r\n*Matar\x80\r\n");
  const Outcome exported =
      run({"data", "export", "--delimiter", ";", data, folder.path() + "d.csv"});
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(readFile(folder.path() + "d.csv"), "NOM;CIUTAT\r\nAnna;Matar\xC3\x87\r\n");

  // A formula is defused with a warning, and --exact keeps it; a control byte in the data is
  // shown as an escape, never sent to the terminal.
  writeFile(data, "+NOM\r\n*CIUTAT\r\n+=HYPERLINK(\"x\")\r\n*\x1B]0;t\x07\r\n");
  const Outcome defused = run({"data", "export", data, folder.path() + "f.csv"});
  EXPECT_EQ(defused.status, 0) << defused.err;
  // The apostrophe is put in first; the value contains quotes, so it is then quoted and its inner
  // quotes doubled. The escape sequence in the second field reaches the file unchanged, since only
  // messages show control bytes as escapes.
  EXPECT_EQ(readFile(folder.path() + "f.csv"),
            "NOM,CIUTAT\r\n\"'=HYPERLINK(\"\"x\"\")\",\x1B]0;t\x07\r\n");
  EXPECT_NE(defused.err.find(":2:1: warning: the value begins with \"=\""), std::string::npos)
      << defused.err;
  EXPECT_EQ(run({"data", "export", "--exact", data, folder.path() + "f.csv"}).status, 0);
  EXPECT_EQ(readFile(folder.path() + "f.csv"),
            "NOM,CIUTAT\r\n\"=HYPERLINK(\"\"x\"\")\",\x1B]0;t\x07\r\n");
  // In latin1 the byte 9B is a control character, C2 9B in UTF-8, and the message must spell those
  // two bytes out. The literal is split so that the "2" is not taken into the escape.
  writeFile(folder.path() + "c1.csv", "A\n\x9B" "2J\x1B[H\n");
  const Outcome shown = run({"data", "letters", "--encoding", "latin1", folder.path() + "c1.csv",
                             folder.path() + "c1.txt"});
  EXPECT_EQ(shown.status, 1);
  EXPECT_NE(shown.err.find("\\xC2\\x9B"), std::string::npos) << shown.err;
  // Refuses control bytes other than the newline, DEL, and 80 to 9F. The unsigned type keeps high
  // bytes from comparing as negative numbers where char is signed.
  for (unsigned char c : shown.err) {
    EXPECT_TRUE(c == '\n' || (c >= 32 && c != 127 && !(c >= 0x80 && c < 0xA0))) << shown.err;
  }

  const std::string model = folder.path() + "MODEL.txt";
  writeFile(model, "\x7FICAT\r\n\x02\x10@NOM\x10\r\n");
  const Outcome decoded = run({"template", "decode", model});
  EXPECT_EQ(decoded.status, 0);
  // The decoded text ends its lines with LF alone; encoding puts CR LF back.
  EXPECT_EQ(decoded.out, "{D}ICAT\n{F1}{B}@NOM{B}\n");
  writeFile(folder.path() + "MODEL.qt", decoded.out +
                                            "Adre\xC3\xA7"
                                            "a\n");
  // Encodes over the template it was decoded from, so the first two lines must come back byte for
  // byte. The added line shows the cedilla turned into its code page 850 byte, 87.
  EXPECT_EQ(run({"template", "encode", folder.path() + "MODEL.qt", model}).status, 0);
  EXPECT_EQ(readFile(model),
            "\x7FICAT\r\n\x02\x10@NOM\x10\r\nAdre\x87"
            "a\r\n");

  writeFile(folder.path() + "MODEL.qt", "ok\n{D}P66 \xE2\x82\xAC\n");
  const Outcome bad = run({"template", "encode", folder.path() + "MODEL.qt", model});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err.find("qorimport: " + folder.path() + "MODEL.qt:2: error: \"\xE2\x82\xAC\""),
            0u);
  // The failed encoding must leave the template as the successful one wrote it.
  EXPECT_EQ(readFile(model),
            "\x7FICAT\r\n\x02\x10@NOM\x10\r\nAdre\x87"
            "a\r\n");
  // With --translit the same text is written, the euro sign as its closest form, with a warning.
  const Outcome translit =
      run({"template", "encode", "--translit", folder.path() + "MODEL.qt", model});
  EXPECT_EQ(translit.status, 0) << translit.err;
  EXPECT_EQ(translit.err, "qorimport: " + folder.path() +
                              "MODEL.qt:2: warning: \"\xE2\x82\xAC\" is written as the closest "
                              "character code page 850 has\n");
  EXPECT_EQ(readFile(model), "ok\r\n\x7FP66 EUR\r\n");
  EXPECT_EQ(run({"template", "decode", folder.path() + "none.txt"}).status, 2);
}

TEST(ImportProgramTest, AnOutputKeepsThePermissionsOfTheFileItReplaces) {
  TempFolder folder;
  const std::string p = folder.path();
  writeFile(p + "in.csv", "NOM\nAnna\n");
  writeFile(p + "in.txt", "*NOM\r\n*Anna\r\n");
  writeFile(p + "in.qt", "{D}ICAT\n");
  // One command for each kind of output: a data source, a CSV file and a template.
  const std::vector<std::vector<std::string>> commands = {
      {"data", "letters", p + "in.csv", p + "out"},
      {"data", "export", p + "in.txt", p + "out"},
      {"template", "encode", p + "in.qt", p + "out"},
  };
  for (const auto& args : commands) {
    writeFile(p + "out", "private");
    // Mode 0600 is narrower than a new file usually gets, so an output made afresh without copying
    // the old mode would show.
    ASSERT_EQ(::chmod((p + "out").c_str(), 0600), 0);
    EXPECT_EQ(run(args).status, 0) << args[1];
    struct stat st;
    ASSERT_EQ(::stat((p + "out").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << args[1];
    // Shows that the file was really replaced; an untouched one would have kept its mode as well.
    EXPECT_NE(readFile(p + "out"), "private");
  }
}

TEST(ImportProgramTest, TheProgramGivesItsExitStatusAndMessages) {
  TempFolder folder;
  const std::string p = folder.path();
  writeFile(p + "in.csv", "A,B\nx,y,z\n");
  // Runs the program through the shell and takes the exit status out of the raw wait status; -1
  // stands for a run that did not exit normally. The logs are overwritten by each call, so they
  // must be read before the next one.
  auto status = [&](const std::string& args) {
    const std::string command =
        std::string(QORIMPORT_PATH) + " " + args + " >" + p + "out.log 2>" + p + "err.log";
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  };
  EXPECT_EQ(status("--version"), 0);
  EXPECT_EQ(readFile(p + "out.log"), std::string("qorimport ") + kQorVersion + "\n");
  EXPECT_EQ(status("data letters " + p + "in.csv " + p + "out.txt"), 1);
  // 13 is the length of "in.csv:2:3: e", so the comparison ends at the first letter of "error".
  EXPECT_EQ(readFile(p + "err.log").substr(0, 11 + p.size() + 13),
            "qorimport: " + p + "in.csv:2:3: e");
  EXPECT_EQ(status("template decode"), 2);
}

TEST(ImportProgramTest, AProgressLineOnlyOnATerminal) {
  TempFolder folder;
  std::string csv = "A\n";
  // Enough rows to pass 65536, the count at which the progress line looked for below is written.
  for (int i = 0; i < 70000; ++i) csv += "x\n";
  writeFile(folder.path() + "in.csv", csv);
  const std::vector<std::string> args = {"data", "letters", folder.path() + "in.csv",
                                         folder.path() + "out.txt"};
  EXPECT_EQ(run(args).err, "");
  const Outcome terminal = run(args, true);
  EXPECT_NE(terminal.err.find("\rqorimport: 65536 rows read"), std::string::npos);
  // The last four characters are a carriage return and the three of the erase code, so the
  // finished run leaves the terminal line empty.
  EXPECT_EQ(terminal.err.substr(terminal.err.size() - 4), "\r\x1b[K");
}

}  // namespace
}  // namespace qor
