#include "check/installation_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "check/run_summary.h"
#include "settings/merge_options.h"
#include "settings/session.h"
#include "testing/faults.h"
#include "testing/installation.h"

namespace qor {
namespace {

using testing::TempFolder;

const char kLetterOptions[] =
    "[MailMerge]\r\nOpcio=C\r\nDatExp=20261220\r\nCircular=CARTA\r\nMaxCop=1\r\n";
const char kLabelOptions[] =
    "[MailMerge]\r\nOpcio=E\r\nMaxCop=1\r\nPriEti=2\r\nMarSup=1\r\nMarEsq=2\r\nPagFil=8\r\n"
    "PagCol=3\r\nEtiLin=6\r\nEtiCar=30\r\n";
const char kTemplateName[] = "root/TEXTOS/CARTA.txt";
const char kTemplate[] =
    "\x7fP66\r\n"
    "\x7f"
    "1095  0E\r\n"
    "\x7fICAT\r\n"
    "\x02@NOM\r\n"
    "Benvolgut client, @FECHA.\r\n"
    "\x7fISPA\r\n"
    "\x02@NOM\r\n"
    "Estimado cliente, @FECHA.\r\n"
    "@+PEU\r\n";
const char kFooter[] = "\x7fICAT\r\n@MEM1\r\n\x7fISPA\r\n@MEM1\r\n";
const char kClients[] =
    "+DES0\r\n+DES1\r\n+DESMAIL\r\n+DESLANG\r\n*NOM\r\n"
    "+F2026.1\r\n+Factura\r\n+anna@exemple.cat\r\n+CAT\r\n*Anna Puig\r\n"
    "+F2026.2\r\n+Factura\r\n+\r\n+SPA\r\n*Luis Gil\r\n";
const char kLabels[] =
    "+DES0\r\n+DES1\r\n+DES2\r\n*DES3\r\n"
    "+C1\r\n+Anna Puig\r\n+Carrer Major, 1\r\n*08001 Barcelona\r\n"
    "+C2\r\n+Luis Gil\r\n+Calle Mayor, 2\r\n*28001 Madrid\r\n";

// A small installation in a temporary folder, correct as it is made: work/, root/ with TEXTOS/,
// data/ and bin/QORPRINT. A case changes one thing in it before it is written.
struct Installation {
  explicit Installation(bool labels) {
    files["work/QorMerge.ini"] = std::string(labels ? kLabelOptions : kLetterOptions) +
                                 "Merge=" + folder.path() +
                                 (labels ? "data/ETIQUETES.TXT" : "data/CLIENTS.TXT") + "\r\n";
    files["work/TumoTerm.ini"] = "[Sistema]\r\nSortida=LPT1\r\nIdioma=CAT\r\n";
    files["root/Tumo.ini"] = "[Usuari]\r\nIdioma=CAT\r\n[Capcalera]\r\nMEM1=Qor Serveis\r\n";
    files["root/TEXTOS/CARTA.txt"] = kTemplate;
    files["root/TEXTOS/PEU.txt"] = kFooter;
    files["data/CLIENTS.TXT"] = kClients;
    files["data/ETIQUETES.TXT"] = kLabels;
    files["bin/QORPRINT"] = "#!/bin/sh\nexit 0\n";
    env = {{"QORTMP", folder.path() + "work"},
           {"QORROOT", folder.path() + "root/"},
           {"QOREXE", folder.path() + "bin/"}};
  }

  void write() {
    for (const auto& [name, bytes] : files) testing::writeFile(folder.path() + name, bytes);
    ::chmod((folder.path() + "bin/QORPRINT").c_str(), 0755);
    if (afterWrite) afterWrite(folder.path());
  }

  // Replaces the first `from` in file `name` by `to`.
  void replace(const std::string& name, const std::string& from, const std::string& to) {
    std::string& bytes = files[name];
    const size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos) << name << ": " << from;
    bytes.replace(at, from.size(), to);
  }

  // qorcheck's output with the folder's path left out, and its exit status.
  std::string check(int* status) {
    write();
    const InstallationCheck result = checkInstallation(lookup());
    *status = result.findings.exitStatus();
    std::string text;
    for (const Problem& f : result.findings.all()) text += formatProblem("", f) + "\n";
    text += describeRun(result.summary, result.mailHeld);
    for (size_t at; (at = text.find(folder.path())) != std::string::npos;) {
      text.erase(at, folder.path().size());
    }
    return text;
  }

  EnvironmentLookup lookup() const {
    return [env = env](const std::string& name) {
      auto it = env.find(name);
      return it == env.end() ? std::string() : it->second;
    };
  }

  TempFolder folder;
  std::map<std::string, std::string> files;
  std::map<std::string, std::string> env;
  std::function<void(const std::string&)> afterWrite;
};

std::string lfOnly(std::string bytes) {
  for (size_t at; (at = bytes.find("\r\n")) != std::string::npos;) bytes.erase(at, 1);
  return bytes;
}

TEST(InstallationCheckTest, CorrectInstallationsCheckCleanAndSayWhatTheRunWouldDo) {
  for (bool labels : {false, true}) {
    Installation inst(labels);
    int status = -1;
    const std::string out = inst.check(&status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, labels ? "summary: labels: 2 records, 2 labels on 1 sheet, the first at "
                            "position 2\n"
                          : "summary: circular letters: 2 records, 2 letters (2 documents) on 2 "
                            "pages, 1 document to mail, Correu=S\n"
                            "summary: 1 document(s) would be mailed, 1 printed, 0 held\n");
    // The run was tried elsewhere: the work folder holds what it held.
    EXPECT_EQ(testing::folderEntries(inst.folder.path() + "work"),
              (std::vector<std::string>{"QorMerge.ini", "TumoTerm.ini"}));
    EXPECT_EQ(testing::readFile(inst.folder.path() + "work/QorMerge.ini"),
              inst.files["work/QorMerge.ini"]);
  }
}

TEST(InstallationCheckTest, CountsTheDocumentsAndPagesTheSpoolHolds) {
  // A "#" include ends the document it stands in. The Catalan letter goes on after it with a
  // second document of 15 lines, which takes two pages of 16 (10 lines each); the Spanish letter
  // meets the include before any text of its own, so the footer is a document of its own. The
  // Catalan letter's two documents carry its mail address.
  Installation inst(false);
  inst.replace(kTemplateName, "\x7fP66", "\x7fP16");
  std::string second;
  for (int i = 1; i <= 14; ++i) second += "linia " + std::to_string(i) + "\r\n";
  inst.replace(kTemplateName, "Benvolgut client, @FECHA.\r\n",
               "Benvolgut client, @FECHA.\r\n#+PEU\r\n" + second);
  int status = -1;
  const std::string out = inst.check(&status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out,
            "summary: circular letters: 2 records, 2 letters (4 documents) on 5 pages, 2 "
            "documents to mail, Correu=S\n"
            "summary: 2 document(s) would be mailed, 2 printed, 0 held\n");
}

TEST(InstallationCheckTest, SaysWhichDocumentsWouldBePrintedInPlaceOfMailed) {
  // One address that is mailed, one blank (printed, and not named), and twelve that the print
  // program would not mail: the first ten are named in its words, the rest counted.
  Installation inst(false);
  std::string clients = "+DES0\r\n+DES1\r\n+DESMAIL\r\n+DESLANG\r\n*NOM\r\n"
                        "+F1\r\n+Factura\r\n+anna@exemple.cat\r\n+CAT\r\n*Anna\r\n"
                        "+F2\r\n+Factura\r\n+\r\n+CAT\r\n*Luis\r\n";
  for (int i = 1; i <= 12; ++i) {
    clients += "+G" + std::to_string(i) + "\r\n+Factura\r\n+jordi" + std::to_string(i) +
               "@\r\n+CAT\r\n*Jordi\r\n";
  }
  inst.files["data/CLIENTS.TXT"] = clients;
  int status = -1;
  const std::string out = inst.check(&status);
  std::string expected =
      "summary: circular letters: 14 records, 14 letters (14 documents) on 14 pages, 13 "
      "documents to mail, Correu=S\n"
      "summary: 1 document(s) would be mailed, 13 printed, 0 held\n";
  for (int i = 1; i <= 10; ++i) {
    expected += "summary: \"jordi" + std::to_string(i) +
                "@\" is not a plausible mail address: the document is printed instead; "
                "correct DESMAIL in its record\n";
  }
  expected += "summary: and 2 more printed instead\n";
  const size_t at = out.find("summary:");
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_EQ(out.substr(at), expected);

  // Held by the check before mail: what would be mailed is held, what would be printed is not.
  inst.replace(kTemplateName, "@FECHA", "@POBLACO");
  EXPECT_NE(inst.check(&status).find("summary: 0 document(s) would be mailed, 13 printed, 1 held\n"),
            std::string::npos);
}

// The trial spool is read back for its first pages alone, so the file keeps no more of it:
// what the summary says of every document, past those pages too, is taken as it is written.
TEST(InstallationCheckTest, TheTrialSpoolKeepsOnlyThePagesReadBack) {
  Installation inst(false);
  std::string clients = "+DES0\r\n+DES1\r\n+DESMAIL\r\n+DESLANG\r\n*NOM\r\n";
  for (int i = 1; i <= 12; ++i) {
    clients += "+G" + std::to_string(i) + "\r\n+Factura\r\n+jordi" + std::to_string(i) +
               (i % 2 == 0 ? "@exemple.cat" : "@") + "\r\n+CAT\r\n*Jordi\r\n";
  }
  inst.files["data/CLIENTS.TXT"] = clients;
  inst.write();
  const SessionEnvironment session = setUpSession(inst.lookup());
  const MergeOptions options = readMergeOptions(session.workFolder);
  const Letterhead letterhead = readLetterhead(session.rootFolder);
  for (int64_t kept : {-1, 0, 3, 12}) {
    SCOPED_TRACE(kept);
    std::string spool;
    const RunSummary summary = summariseRun(
        session, options, letterhead, MergeRun::kLetters,
        [&spool](const std::string& path) { spool = testing::readFile(path); }, kept);
    long pages = 0;
    for (size_t at = 0; (at = spool.find("\r\nPAGE", at)) != std::string::npos; ++at) ++pages;
    EXPECT_EQ(pages, kept < 0 ? 12 : kept);
    EXPECT_EQ(spool.rfind("DEVICELPT1\r\n", 0), 0u);
    EXPECT_EQ(spool.substr(spool.size() - 2), "\r\n");
    EXPECT_EQ(summary.pages, 12);
    EXPECT_EQ(summary.documents, 12);
    EXPECT_EQ(summary.unmailable, 6);
    EXPECT_EQ(summary.unmailableAddresses,
              (std::vector<std::string>{"jordi1@", "jordi3@", "jordi5@", "jordi7@", "jordi9@",
                                        "jordi11@"}));
  }
}

struct MistakeCase {
  const char* name;
  bool labels;
  std::function<void(Installation&)> make;
  const char* expected;  // the start of the line qorcheck reports
};

const std::string kQm = "work/QorMerge.ini";
const std::string kData = "data/CLIENTS.TXT";
const std::string kCarta = "root/TEXTOS/CARTA.txt";

std::string nestedIncludes(Installation& inst) {
  // CARTA includes N1, N1 includes N2, ... N16 includes N17: one level too many.
  for (int i = 1; i <= 17; ++i) {
    inst.files["root/TEXTOS/N" + std::to_string(i) + ".txt"] =
        "\x7fICAT\r\nlevel " + std::to_string(i) + "\r\n@+N" + std::to_string(i + 1) + "\r\n";
  }
  inst.files.erase("root/TEXTOS/N17.txt");
  inst.files["root/TEXTOS/N17.txt"] = "\x7fICAT\r\nlast\r\n";
  return "";
}

const MistakeCase kMistakes[] = {
    // Environment and folders.
    {"WorkFolderMissing", false, [](Installation& i) { i.env["QORTMP"] += "-nowhere"; },
     "work-nowhere/: error: the work folder does not exist"},
    {"WorkFolderFromTerm", false,
     [](Installation& i) {
       i.env.erase("QORTMP");
       i.env["TERM"] = "xterm";
     },
     "QORTMP: error: not set, and Sessio.ini gives no [Terminal] Dir, so the work folder is "
     "taken from TERM: xterm/"},
    {"RootWithoutSeparator", false, [](Installation& i) { i.env["QORROOT"].pop_back(); },
     "QORROOT: error: "},
    {"ProgramsFolderMissing", false,
     [](Installation& i) { i.env["QOREXE"] = i.folder.path() + "nobin/"; },
     "nobin/QORPRINT: error: the print program does not exist"},
    {"ProgramsFolderWithoutSeparator", false, [](Installation& i) { i.env["QOREXE"].pop_back(); },
     "QOREXE: error: "},
    {"PrintProgramNotExecutable", false,
     [](Installation& i) {
       i.afterWrite = [](const std::string& f) { ::chmod((f + "bin/QORPRINT").c_str(), 0644); };
     },
     "bin/QORPRINT: error: the print program is not an executable file"},
    // Profiles.
    {"OptionsMissing", false, [](Installation& i) { i.files.erase(kQm); },
     "work/QorMerge.ini: error: not found"},
    {"OptionsWithLineFeeds", false, [](Installation& i) { i.files[kQm] = lfOnly(i.files[kQm]); },
     "work/QorMerge.ini:1: error: lines end with LF alone"},
    {"OptionsWithoutSection", false,
     [](Installation& i) { i.replace(kQm, "[MailMerge]", "[Mail Merge]"); },
     "work/QorMerge.ini: error: has no section [MailMerge]"},
    {"OpcioMissing", false, [](Installation& i) { i.replace(kQm, "Opcio=C", "Opcion=C"); },
     "work/QorMerge.ini:1: error: [MailMerge] has no key Opcio"},
    {"OpcioSmallLetter", false, [](Installation& i) { i.replace(kQm, "Opcio=C", "Opcio=c"); },
     "work/QorMerge.ini:2: error: Opcio \"c\" names no run"},
    {"OpcioBlankBeforeComment", false,
     [](Installation& i) { i.replace(kQm, "Opcio=C", "Opcio=C ; cartes"); },
     "work/QorMerge.ini:2: error: Opcio \"C \" names no run"},
    {"MaxCopRounded", false, [](Installation& i) { i.replace(kQm, "MaxCop=1", "MaxCop=2.5"); },
     "work/QorMerge.ini:5: warning: MaxCop \"2.5\" is rounded to 2"},
    {"MaxCopClamped", false, [](Installation& i) { i.replace(kQm, "MaxCop=1", "MaxCop=40000"); },
     "work/QorMerge.ini:5: warning: MaxCop \"40000\" lies outside -32768 to 32767 and is clamped "
     "to 32767"},
    {"MaxCopWithText", false,
     [](Installation& i) { i.replace(kQm, "MaxCop=1", "MaxCop=2 copies"); },
     "work/QorMerge.ini:5: warning: MaxCop \"2 copies\" reads as 2"},
    {"MaxCopZero", false, [](Installation& i) { i.replace(kQm, "MaxCop=1", "MaxCop=none"); },
     "work/QorMerge.ini:5: error: MaxCop 0: no copy"},
    {"DatExpNotDigits", false, [](Installation& i) { i.replace(kQm, "20261220", "2026-12-20"); },
     "work/QorMerge.ini:3: error: DatExp \"2026-12-20\" is not a date"},
    {"DatExpNoSuchDay", false, [](Installation& i) { i.replace(kQm, "20261220", "20260230"); },
     "work/QorMerge.ini:3: error: DatExp \"20260230\" is not a date"},
    {"CircularMissing", false, [](Installation& i) { i.replace(kQm, "Circular=CARTA\r\n", ""); },
     "work/QorMerge.ini:1: error: [MailMerge] has no key Circular"},
    {"LanguageInSmallLetters", false,
     [](Installation& i) { i.replace("work/TumoTerm.ini", "Idioma=CAT", "Idioma=cat"); },
     "work/TumoTerm.ini:3: error: Idioma \"cat\" is none of CAT, GLG, OCI, SPA"},
    {"NoLanguageAnywhere", false,
     [](Installation& i) {
       i.replace("work/TumoTerm.ini", "Idioma=CAT", "Idioma=");
       i.replace("root/Tumo.ini", "Idioma=CAT", "Idioma=");
     },
     "root/Tumo.ini:1: error: no language"},
    // The data source.
    {"DataSourceMissing", false, [](Installation& i) { i.files.erase(kData); },
     "data/CLIENTS.TXT: error: the data source (Merge "},
    {"DataSourceIsCsv", false,
     [](Installation& i) { i.files[kData] = "DES0;DES1;NOM\r\nF2026.1;Factura;Anna Puig\r\n"; },
     "data/CLIENTS.TXT:1: error: does not begin with a header line"},
    {"DataSourceWithLineFeeds", false, [](Installation& i) { i.files[kData] = lfOnly(kClients); },
     "data/CLIENTS.TXT:1: error: lines end with LF alone"},
    {"DataSourceInUtf8", false,
     [](Installation& i) { i.replace(kData, "Luis Gil", "N\xc3\xbaria Gil"); },
     "data/CLIENTS.TXT:15: error: the text is UTF-8 (\"N\xc3\xbaria\")"},
    {"HeaderWithContinuationLine", false,
     [](Installation& i) { i.replace(kData, "+DES1", "-DES1"); },
     "data/CLIENTS.TXT:2: error: a header line must be \"+\" or \"*\" and a field name"},
    {"HeaderWithoutRecordEnd", false, [](Installation& i) { i.files[kData] = "+DES0\r\n+NOM\r\n"; },
     "data/CLIENTS.TXT:1: error: the header has no record-end line"},
    {"LastRecordIncomplete", false,
     [](Installation& i) { i.replace(kData, "*Luis Gil\r\n", "+Luis Gil\r\n"); },
     "data/CLIENTS.TXT:11: error: the last record has no record-end line"},
    {"EmptyLinesAfterTheLastRecord", false, [](Installation& i) { i.files[kData] += "\r\n\r\n"; },
     "data/CLIENTS.TXT:16: warning: empty lines after the last record are read as one more record"},
    {"FieldsBeyondTheHeader", false,
     [](Installation& i) { i.replace(kData, "*Anna Puig", "+Anna Puig\r\n*Girona"); },
     "data/CLIENTS.TXT:6: warning: this record has 6 fields, the header names 5"},
    {"FieldsShortOfTheHeader", false,
     [](Installation& i) { i.replace(kData, "+CAT\r\n*Anna Puig", "*CAT"); },
     "data/CLIENTS.TXT:6: warning: this record has 4 fields, the header names 5: the fields from "
     "\"NOM\" on are missing, so the letter prints references to them as they stand (@NOM)"},
    {"LabelFieldsShortOfTheHeader", true,
     [](Installation& i) {
       i.replace("data/ETIQUETES.TXT", "+Carrer Major, 1\r\n*08001 Barcelona", "*Carrer Major, 1");
     },
     "data/ETIQUETES.TXT:5: warning: this record has 3 fields, the header names 4: the label "
     "lines from \"DES3\" on stay empty"},
    {"LineWithoutMarker", false, [](Installation& i) { i.replace(kData, "+Factura", "Factura"); },
     "data/CLIENTS.TXT:7: warning: a line that starts with none of -, + and * inside a record"},
    {"LanguageCodeInSmallLetters", false, [](Installation& i) { i.replace(kData, "+SPA", "+spa"); },
     "data/CLIENTS.TXT:11: error: DESLANG \"spa\" is none of CAT, GLG, OCI, SPA"},
    {"LanguageTheTemplateLacks", false, [](Installation& i) { i.replace(kData, "+SPA", "+GLG"); },
     "data/CLIENTS.TXT:11: warning: 1 record asks for GLG (the first here), which the template "
     "root/TEXTOS/CARTA.txt lacks: it prints in SPA"},
    {"ImplausibleMailAddress", false,
     [](Installation& i) { i.replace(kData, "anna@exemple.cat", "anna.exemple.cat"); },
     "data/CLIENTS.TXT:6: warning: DESMAIL \"anna.exemple.cat\" is not a plausible mail address: "
     "the document is printed instead; correct DESMAIL in its record"},
    {"AccentedMailAddress", false,
     [](Installation& i) { i.replace(kData, "anna@exemple.cat", "\x85nna@exemple.cat"); },
     "data/CLIENTS.TXT:6: warning: DESMAIL \"\\x85nna@exemple.cat\" has letters beyond ASCII: it "
     "is mailed only through a server that offers SMTPUTF8"},
    // The template and its includes.
    {"TemplateMissing", false, [](Installation& i) { i.replace(kQm, "CARTA", "CARTES"); },
     "root/TEXTOS/CARTES.txt: error: the template (Circular \"CARTES\") is not found"},
    {"TemplateWithLineFeeds", false, [](Installation& i) { i.files[kCarta] = lfOnly(kTemplate); },
     "root/TEXTOS/CARTA.txt:1: error: lines end with LF alone"},
    {"TemplateInUtf8", false,
     [](Installation& i) { i.replace(kCarta, "Benvolgut", "Bonjorn \xc3\xa0"); },
     "root/TEXTOS/CARTA.txt:5: error: the text is UTF-8"},
    {"RecordWithALineOfAMegabyte", false,
     [](Installation& i) { i.replace(kData, "*Luis Gil", "*" + std::string(1 << 20, 'y')); },
     "data/CLIENTS.TXT: warning: record 3 has a line of more than 65536 bytes, or a text line that "
     "its fields would grow past 65536 bytes: the run cuts the line there"},
    {"RecordWithoutItsLastFields", false,
     [](Installation& i) {
       i.replace(kData, "+Factura\r\n+anna@exemple.cat\r\n+CAT\r\n*Anna Puig", "*Factura");
     },
     "data/CLIENTS.TXT:6: error: this record has 2 of the header's 5 fields, so its letter prints "
     "\"@NOM\" as it stands; give the record its last fields"},
    {"BodyFileMissing", false,
     [](Installation& i) {
       i.files["work/QORPRINT.INI"] = "[Correu]\r\nText=CORREU\\COS.TXT\r\n";
     },
     "work/QORPRINT.INI:2: error: Text names the file \"CORREU\\COS.TXT\", which is not found "
     "(looked for as root/CORREU/COS.TXT): its messages would have no body, so none is mailed"},
    {"SenderNotAnAddress", false,
     [](Installation& i) {
       i.files["work/QORPRINT.INI"] = "[Correu]\r\nRemitent=oficina\r\nServidor=smtp://h.cat\r\n";
     },
     "work/QORPRINT.INI:2: error: the sender \"oficina\" is not a mail address: set Remitent in "
     "[Correu]"},
    {"ServerWithAPassword", false,
     [](Installation& i) {
       i.files["work/QORPRINT.INI"] =
           "[Correu]\r\nRemitent=a@b.cat\r\nServidor=smtp://jo:secret@h.cat:587\r\n";
     },
     "work/QORPRINT.INI:3: error: [Correu] Servidor holds a user or password"},
    {"ServerNotSmtp", false,
     [](Installation& i) {
       i.files["work/QORPRINT.INI"] = "[Correu]\r\nRemitent=a@b.cat\r\nServidor=h.cat:25\r\n";
     },
     "work/QORPRINT.INI:3: error: [Correu] Servidor \"h.cat:25\" is not an smtp:// or smtps:// "
     "URL"},
    {"CredentialsOthersMayRead", false,
     [](Installation& i) {
       i.files["work/QORPRINT.INI"] = "[Correu]\r\nRemitent=a@b.cat\r\nServidor=smtp://h.cat\r\n"
                                      "Credencials=" + i.folder.path() + "cred\r\n";
       i.files["cred"] = "jo\nsecret\n";
       i.afterWrite = [](const std::string& folder) { ::chmod((folder + "cred").c_str(), 0644); };
     },
     "work/QORPRINT.INI:4: error: the credentials file cred may be read or changed by other users"},
    {"LanguageBodyFileEmpty", false,
     [](Installation& i) {
       i.files["work/QORPRINT.INI"] = "[Correu]\r\nText=Bon dia\r\nTextSPA=COS-ES.TXT\r\n";
       i.files["root/COS-ES.TXT"] = "  \r\n";
     },
     "work/QORPRINT.INI:3: error: TextSPA names the file \"COS-ES.TXT\", which is empty"},
    {"MisspeltReference", false, [](Installation& i) { i.replace(kCarta, "@NOM", "@NMO"); },
     "root/TEXTOS/CARTA.txt:4: error: \"@NMO\" names no field of the data source"},
    {"IncludeMissing", false, [](Installation& i) { i.replace(kCarta, "@+PEU", "@+PEUS"); },
     "root/TEXTOS/CARTA.txt:9: error: include \"PEUS\" is not found: tried root/TEXTOS/PEUS.txt"},
    {"IncludeReadOnly", false,
     [](Installation& i) {
       i.afterWrite = [](const std::string& f) {
         ::chmod((f + "root/TEXTOS/PEU.txt").c_str(), 0444);
       };
     },
     "root/TEXTOS/CARTA.txt:9: error: include \"PEU\" root/TEXTOS/PEU.txt is read-only"},
    {"IncludeOfItself", false,
     [](Installation& i) { i.files["root/TEXTOS/PEU.txt"] += "@+PEU\r\n"; },
     "root/TEXTOS/PEU.txt:5: error: the template includes itself"},
    {"IncludesTooDeep", false,
     [](Installation& i) {
       nestedIncludes(i);
       i.replace(kCarta, "@+PEU", "@+N1");
     },
     "root/TEXTOS/N16.txt:3: error: includes nest deeper than 16"},
    {"TenthDefinition", false,
     [](Installation& i) {
       std::string nine;
       for (int k = 0; k < 9; ++k)
         nine +=
             "\x7f"
             "1095  0E\r\n";
       i.replace(kCarta, "\x7fICAT", nine + "\x7fICAT");
     },
     "root/TEXTOS/CARTA.txt:11: error: a tenth format definition in one file"},
    {"NinthDefinition", false,
     [](Installation& i) {
       std::string eight;
       for (int k = 0; k < 8; ++k)
         eight +=
             "\x7f"
             "1095  0E\r\n";
       i.replace(kCarta, "\x7fICAT", eight + "\x7fICAT");
     },
     "root/TEXTOS/CARTA.txt:10: warning: a ninth format definition is kept but no line can "
     "choose it"},
    {"FormatNotDefined", false, [](Installation& i) { i.replace(kCarta, "\x02@NOM", "\x03@NOM"); },
     "root/TEXTOS/CARTA.txt:4: warning: the byte 3 chooses format 2, which no definition before it "
     "sets"},
    {"DirectiveInSmallLetters", false,
     [](Installation& i) { i.replace(kCarta, "\x7fP66", "\x7fp66"); },
     "root/TEXTOS/CARTA.txt:1: error: malformed format definition: columns 0 to 6 (directives "
     "are capital letters: P, not p)"},
    {"UnknownAlignmentCode", false,
     [](Installation& i) { i.replace(kCarta, "1095  0E", "1095  0X"); },
     "root/TEXTOS/CARTA.txt:2: error: format definition with the alignment code \"X\""},
    {"PageTooShort", false, [](Installation& i) { i.replace(kCarta, "\x7fP66", "\x7fP6"); },
     "root/TEXTOS/CARTA.txt:1: error: page length 6"},
    {"IncludeBeforeTheLettersText", false,
     [](Installation& i) { i.replace(kCarta, "\x7fICAT", "@+PEU\r\n\x7fICAT"); },
     "root/TEXTOS/CARTA.txt:3: warning: include \"PEU\" comes before any text of the letters in "
     "CAT, SPA, so what it prints there is a document of its own"},
    {"TextOutsideSections", false,
     [](Installation& i) { i.replace(kCarta, "\x7fICAT", "Hola\r\n\x7fICAT"); },
     "root/TEXTOS/CARTA.txt:3: warning: text before the first language section is never printed"},
    {"SectionOfNoLanguage", false,
     [](Installation& i) { i.replace(kCarta, "\x7fISPA", "\x7fIspa"); },
     "root/TEXTOS/CARTA.txt:6: error: language section \"spa\" is none of CAT, GLG, OCI, SPA"},
    {"NoWorkFolderAnywhere", false, [](Installation& i) { i.env.erase("QORTMP"); },
     "QORTMP: warning: not set, and neither Sessio.ini nor TERM names a work folder"},
    {"WorkFolderIsAFile", false,
     [](Installation& i) { i.env["QORTMP"] = i.folder.path() + "data/CLIENTS.TXT"; },
     "data/CLIENTS.TXT/: error: the work folder is a file, not a folder"},
    {"RootUnset", false, [](Installation& i) { i.env.erase("QORROOT"); },
     "QORROOT: warning: not set"},
    {"RootMissing", false, [](Installation& i) { i.env["QORROOT"] = i.folder.path() + "nowhere/"; },
     "QORROOT: error: the root folder nowhere/ does not exist"},
    {"ProgramsFolderUnset", false, [](Installation& i) { i.env.erase("QOREXE"); },
     "QOREXE: warning: not set"},
    {"SomeLoneLineFeeds", false,
     [](Installation& i) { i.replace(kData, "+Factura\r\n", "+Fact\nura\r\n"); },
     "data/CLIENTS.TXT:7: warning: 1 LF bytes stand without a CR before them"},
    {"PartlyUtf8", false,
     [](Installation& i) {
       i.replace(kData, "Luis Gil",
                 "N\xc3\xbaria Pe\xa4"
                 "a");
     },
     "data/CLIENTS.TXT:15: warning: part of the text is UTF-8"},
    {"BytesAfterTheEndOfData", false, [](Installation& i) { i.files[kData] += "\x1a+more\r\n"; },
     "data/CLIENTS.TXT:16: warning: a byte 26 ends the data here"},
    {"MergeKeyMissing", false, [](Installation& i) { i.replace(kQm, "Merge=", "Merger="); },
     "work/QorMerge.ini:1: error: [MailMerge] has no key Merge"},
    {"MergeEmpty", false, [](Installation& i) { i.replace(kQm, "Merge=", "Merge=\r\nX="); },
     "work/QorMerge.ini:6: error: Merge is empty"},
    {"MaxCopMissing", false, [](Installation& i) { i.replace(kQm, "MaxCop=1\r\n", ""); },
     "work/QorMerge.ini:1: error: [MailMerge] has no key MaxCop"},
    {"DatExpMissing", false, [](Installation& i) { i.replace(kQm, "DatExp=20261220\r\n", ""); },
     "work/QorMerge.ini:1: warning: [MailMerge] has no key DatExp"},
    {"CircularEmpty", false,
     [](Installation& i) { i.replace(kQm, "Circular=CARTA", "Circular=  "); },
     "work/QorMerge.ini:4: error: Circular is empty"},
    {"TerminalProfileMissing", false, [](Installation& i) { i.files.erase("work/TumoTerm.ini"); },
     "work/TumoTerm.ini: warning: not found: the spool names no output device"},
    {"TerminalWithoutSection", false,
     [](Installation& i) { i.replace("work/TumoTerm.ini", "[Sistema]", "[System]"); },
     "work/TumoTerm.ini: warning: has no section [Sistema]"},
    {"NoDevice", false,
     [](Installation& i) { i.replace("work/TumoTerm.ini", "Sortida=LPT1\r\n", ""); },
     "work/TumoTerm.ini:1: warning: [Sistema] has no key Sortida"},
    {"UserProfileMissing", false, [](Installation& i) { i.files.erase("root/Tumo.ini"); },
     "root/Tumo.ini: warning: not found: the letterhead entries MEM1 to MEM8 are empty"},
    {"DateOrderInSmallLetters", false,
     [](Installation& i) {
       i.replace("root/Tumo.ini", "Idioma=CAT\r\n", "Idioma=CAT\r\nDatOrdre=dma\r\n");
     },
     "root/Tumo.ini:3: warning: DatOrdre \"dma\": only the capital letters D, M and A"},
    {"NoLetterhead", false,
     [](Installation& i) { i.replace("root/Tumo.ini", "[Capcalera]", "[Letterhead]"); },
     "root/Tumo.ini: warning: has no section [Capcalera]"},
    {"HeaderFieldWithoutName", false, [](Installation& i) { i.replace(kData, "+DES1", "+"); },
     "data/CLIENTS.TXT:2: warning: a header line names no field"},
    {"HeaderNameTwice", false, [](Installation& i) { i.replace(kData, "+DESLANG", "+desmail"); },
     "data/CLIENTS.TXT:4: warning: field \"desmail\" is named twice (first on line 3)"},
    {"SpecialFieldInSmallLetters", false,
     [](Installation& i) { i.replace(kData, "+DESMAIL", "+DesMail"); },
     "data/CLIENTS.TXT:3: warning: field \"DesMail\" is not DESMAIL"},
    {"EmptyDataSource", false, [](Installation& i) { i.files[kData] = ""; },
     "data/CLIENTS.TXT: error: is empty"},
    {"OnlyTheHeader", false,
     [](Installation& i) { i.files[kData] = "+DES0\r\n+DES1\r\n+DESMAIL\r\n+DESLANG\r\n*NOM\r\n"; },
     "data/CLIENTS.TXT: warning: holds only the header"},
    {"ReferenceOfNoKind", false, [](Installation& i) { i.replace(kData, "+F2026.1", "+X2026.1"); },
     "data/CLIENTS.TXT:6: warning: DES0 \"X2026.1\" begins with none of the letters"},
    {"ArchivePathLeavingTheArchive", false,
     [](Installation& i) { i.replace(kData, "+F2026.1", "+N\\..\\..\\..\\x"); },
     "data/CLIENTS.TXT:6: error: DES0 \"N\\..\\..\\..\\x\" gives the archive path"},
    // Inside DOCUMENT\, but the print program takes no ".." and no reference past its bounds.
    {"ArchivePathClimbingWithinTheArchive", false,
     [](Installation& i) { i.replace(kData, "+F2026.1", "+N..\\..\\HOR\\20270001"); },
     "data/CLIENTS.TXT:6: error: DES0 \"N..\\..\\HOR\\20270001\" gives the archive path "
     "\"DOCUMENT\\NOM\\N..\\..\\HOR\\20270001\", which the print program refuses to archive or "
     "mail (it holds \"..\""},
    {"ArchivePathTooDeep", false,
     [](Installation& i) { i.replace(kData, "+F2026.1", "+Na\\b\\c\\d\\e\\f\\g\\h"); },
     "data/CLIENTS.TXT:6: error: DES0 \"Na\\b\\c\\d\\e\\f\\g\\h\" gives the archive path "
     "\"DOCUMENT\\NOM\\Na\\b\\c\\d\\e\\f\\g\\h\", which the print program refuses to archive "
     "or mail (it has more than 8 names"},
    {"ManyImplausibleAddresses", false,
     [](Installation& i) {
       for (int k = 0; k < 7; ++k) i.files[kData] += "+F1\r\n+F\r\n+nobody\r\n+CAT\r\n*Nobody\r\n";
     },
     "data/CLIENTS.TXT: warning: and 2 more implausible mail addresses like those above"},
    {"RecordTakesTheBlankLanguage", false,
     [](Installation& i) {
       i.replace(kData, "+CAT\r\n", "+spa\r\n");
       i.replace(kData, "+F2026.2\r\n+Factura\r\n+\r\n+SPA\r\n*Luis Gil\r\n",
                 "+F2026.2\r\n*Luis Gil\r\n");
     },
     "data/CLIENTS.TXT:11: error: this record has no DESLANG and takes the run's language \"   \""},
    {"LanguageCodeMatchingPartOfTheTable", false,
     [](Installation& i) { i.replace(kData, "+SPA", "+ATG"); },
     "data/CLIENTS.TXT:11: error: DESLANG \"ATG\" is none of CAT, GLG, OCI, SPA"},
    {"LanguageCodeLeadingToASection", false,
     [](Installation& i) { i.replace(kData, "+SPA", "+C"); },
     "data/CLIENTS.TXT:11: warning: DESLANG \"C\" is none of CAT, GLG, OCI, SPA, yet matches part"},
    {"DefinitionWithoutRoom", false,
     [](Installation& i) { i.replace(kCarta, "1095  0E", "1020 30E"); },
     "root/TEXTOS/CARTA.txt:2: error: format definition with indent 30 in a width of 11"},
    {"HangingIndentLeftOfThePage", false,
     [](Installation& i) { i.replace(kCarta, "1095  0E", "0595 -9E"); },
     "root/TEXTOS/CARTA.txt:2: warning: format definition whose hanging indent starts the first "
     "line at column -4"},
    {"AlignmentCodeInSmallLetters", false,
     [](Installation& i) { i.replace(kCarta, "1095  0E", "1095  0e"); },
     "root/TEXTOS/CARTA.txt:2: warning: format definition with the small letter \"e\""},
    {"NegativeTopMargin", false,
     [](Installation& i) { i.replace(kCarta, "\x7fP66\r\n", "\x7fP66\r\n\x7fS-2\r\n"); },
     "root/TEXTOS/CARTA.txt:2: warning: top margin -2"},
    {"VerticalPositionWithoutNumber", false,
     [](Installation& i) { i.replace(kCarta, "\x7fICAT\r\n", "\x7fICAT\r\n@.\r\n"); },
     "root/TEXTOS/CARTA.txt:4: warning: a vertical position without a line number"},
    {"IncludeNamesAFolder", false,
     [](Installation& i) {
       i.replace(kCarta, "@+PEU", "@+CARPETA");
       i.afterWrite = [](const std::string& f) {
         ::mkdir((f + "root/TEXTOS/CARPETA.txt").c_str(), 0755);
       };
     },
     "root/TEXTOS/CARTA.txt:9: error: include \"CARPETA\" names a folder"},
    {"ControlByteInText", false,
     [](Installation& i) { i.replace(kCarta, "Benvolgut client", "Benvolgut\tclient"); },
     "root/TEXTOS/CARTA.txt:5: warning: byte 9 in the text prints as a blank"},
    {"ReferenceInsideAWord", false,
     [](Installation& i) {
       i.replace(kCarta, "Benvolgut client, @FECHA.", "Escriviu a info@qor.cat");
     },
     "root/TEXTOS/CARTA.txt:5: warning: \"@qor\" (inside a word, as in a mail address)"},
    {"LabelGeometryMissing", true, [](Installation& i) { i.replace(kQm, "EtiLin=6\r\n", ""); },
     "work/QorMerge.ini:1: error: [MailMerge] has no key EtiLin"},
    {"LabelsTooWideForTheRow", true,
     [](Installation& i) { i.replace(kQm, "EtiCar=30", "EtiCar=50"); },
     "work/QorMerge.ini:10: warning: EtiCar 50 with 3 labels a row: a row prints only its first "
     "135"},
    {"NegativeMargin", true, [](Installation& i) { i.replace(kQm, "MarEsq=2", "MarEsq=-2"); },
     "work/QorMerge.ini:6: warning: MarEsq -2"},
    {"LabelHeaderLineWithoutMarker", true,
     [](Installation& i) { i.replace("data/ETIQUETES.TXT", "+DES1", "DES1"); },
     "data/ETIQUETES.TXT:2: warning: a header line must be \"+\" or \"*\" and a field name: the "
     "label run ignores this one"},
    // Labels.
    {"LabelsWithoutLabelFields", true,
     [](Installation& i) {
       i.files["data/ETIQUETES.TXT"] = "+NOM\r\n*ADRECA\r\n+Anna\r\n*Major 1\r\n";
     },
     "data/ETIQUETES.TXT:1: error: the header names none of the label fields DES0 to DES4"},
    {"LabelColumnsZero", true, [](Installation& i) { i.replace(kQm, "PagCol=3", "PagCol=0"); },
     "work/QorMerge.ini:8: error: PagCol 0"},
    {"LabelsTooNarrow", true, [](Installation& i) { i.replace(kQm, "EtiCar=30", "EtiCar=6"); },
     "work/QorMerge.ini:10: warning: EtiCar 6"},
    {"FirstLabelBeyondTheSheet", true,
     [](Installation& i) { i.replace(kQm, "PriEti=2", "PriEti=30"); },
     "work/QorMerge.ini:4: warning: PriEti 30 lies beyond the 24 labels of a sheet: the first "
     "label goes to position 6"},
    // The paper and the label stock of the device, by the print program's layout.
    {"FourthColumnBeyondTheStock", true,
     [](Installation& i) {
       i.files["work/QORPRINT.INI"] = "[Pagina LPT1]\r\nEtiquetes=A4-3x8\r\n";
       i.replace(kQm, "PagCol=3", "PagCol=4");
       i.replace(kQm, "EtiCar=30", "EtiCar=32");
     },
     "work/QorMerge.ini:8: error: PagCol 4 of QorMerge.ini puts 4 labels across, but the stock "
     "A4-3x8 has 3: the labels beyond are not printed; set PagCol=3"},
    {"FourthColumnBeyondThePaper", true,
     [](Installation& i) {
       i.replace(kQm, "PagCol=3", "PagCol=4");
       i.replace(kQm, "EtiCar=30", "EtiCar=32");
       i.files["data/ETIQUETES.TXT"] += "+C3\r\n+Pere Roca\r\n+Carrer Nou, 3\r\n*17001 Girona\r\n";
     },
     "work/QORPRINT.INI: error: the run's pages do not fit the paper of device LPT1: 20 "
     "character(s) were left out, the first on page 1: the pages reach line 5 and column 123, and "
     "210 x 297 mm paper (A4) holds 68 lines and 102 columns at LPI=6, CPI=13.2 from Origen=12.7 "
     "8.8; set CPI=15.9 in [Pagina LPT1] of QORPRINT.INI"},
    {"LabelsTooSmallToRead", true,
     [](Installation& i) {
       i.files["work/QORPRINT.INI"] = "[Pagina LPT1]\r\nEtiquetes=A4-4x10\r\n";
       i.replace(kQm, "EtiCar=30", "EtiCar=40");
       i.replace(kQm, "PagCol=3", "PagCol=4");
     },
     "work/QorMerge.ini:10: error: EtiCar 40 of QorMerge.ini: that many characters do not fit "
     "the 44.5 mm inside a label of A4-4x10"},
    {"UnknownLabelStock", true,
     [](Installation& i) { i.files["work/QORPRINT.INI"] = "[Pagina LPT1]\r\nEtiquetes=A4-9x9\r\n"; },
     "work/QORPRINT.INI:2: error: no label stock is named \"A4-9x9\""},
    {"UnreadablePageSetup", false,
     [](Installation& i) { i.files["work/QORPRINT.INI"] = "[Pagina LPT1]\r\nLPI=sis\r\n"; },
     "work/QORPRINT.INI:2: warning: [Pagina LPT1] LPI \"sis\" is not a number of lines per inch"},
    {"LetterLinesBelowThePaper", false,
     [](Installation& i) { i.files["work/QORPRINT.INI"] = "[Pagina LPT1]\r\nOrigen=12,7 285\r\n"; },
     "work/QORPRINT.INI: error: the run's pages do not fit the paper of device LPT1: "},
    // A cell of two lines, joined by the importer, prints on one label line, two blanks between
    // its lines, cut at EtiCar (30 here): what is cut is said when something is.
    {"LabelLineOfTwoLines", true,
     [](Installation& i) {
       i.replace("data/ETIQUETES.TXT", "+Carrer Major, 1\r\n", "-Carrer Major, 1\r\n+2n 3a\r\n");
     },
     "data/ETIQUETES.TXT:5: warning: record 2: DES2 \"Carrer Major, 1\" holds 2 lines (a cell of "
     "several lines, joined): the label run writes its lines one after the other on that one "
     "label line, two blanks between them, cut at the label's width; put each line in a label "
     "field of its own (DES0 to DES4)"},
    {"LabelLineOfTwoLinesBeyondTheLabel", true,
     [](Installation& i) {
       i.replace("data/ETIQUETES.TXT", "+Carrer Major, 1\r\n",
                 "-Carrer Major, 1\r\n+Escala B, 2n 3a, porta 4\r\n");
     },
     "data/ETIQUETES.TXT:5: warning: record 2: DES2 \"Carrer Major, 1\" holds 2 lines (a cell of "
     "several lines, joined): the label run writes its lines one after the other on that one "
     "label line, two blanks between them, cut at the label's width, so \"3a, porta 4\" is cut "
     "off; put each line"},
    {"LabelLineLongerThanTheLabel", true,
     [](Installation& i) { i.replace("data/ETIQUETES.TXT", "+Luis Gil", "+Luis Gil Mart\xa1nez de la Fuente Soler"); },
     "data/ETIQUETES.TXT:9: warning: record 3: DES1 \"Luis Gil Mart\\xA1nez de la Fuente Soler\" "
     "is longer than EtiCar 30: \" Soler\" is cut off"},
};

class MistakeTest : public ::testing::TestWithParam<MistakeCase> {};

TEST_P(MistakeTest, IsReportedOnItsLine) {
  const MistakeCase& c = GetParam();
  Installation inst(c.labels);
  c.make(inst);
  int status = -1;
  const std::string out = inst.check(&status);
  bool found = false;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    found = found || line.rfind(c.expected, 0) == 0;
  EXPECT_TRUE(found) << "expected a line starting with\n  " << c.expected << "\ngot:\n" << out;
  // An error makes the status 2; a warning at least 1 (a case may bring errors along).
  const bool error = std::string(c.expected).find(": error: ") != std::string::npos;
  if (error) {
    EXPECT_EQ(status, 2) << out;
  } else {
    EXPECT_GE(status, 1) << out;
  }
}

INSTANTIATE_TEST_SUITE_P(Installations, MistakeTest, ::testing::ValuesIn(kMistakes),
                         [](const ::testing::TestParamInfo<MistakeCase>& info) {
                           return std::string(info.param.name);
                         });

// A template included twice is read twice by the run, but its mistakes are said once.
TEST(InstallationCheckTest, AMistakeOfAnIncludedTemplateIsReportedOnce) {
  Installation inst(false);
  inst.files["root/TEXTOS/PEU.txt"] += "@+FALTA\r\n";
  inst.replace(kCarta, "\x7fICAT", "\x7fICAT\r\n@+PEU");
  int status = -1;
  const std::string out = inst.check(&status);
  const std::string line = "root/TEXTOS/PEU.txt:5: error: include \"FALTA\" is not found";
  const size_t first = out.find(line);
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_EQ(out.find(line, first + 1), std::string::npos) << out;
}

// Seventeen templates that each include the next one ten times stand for 10^16 inclusions, which
// no check could follow one by one; each file is read once for each depth it is met at. A
// mistake of the innermost one is still found, as is the nesting limit past it.
TEST(InstallationCheckTest, IncludesThatRepeatAreCheckedOncePerDepth) {
  Installation inst(false);
  for (int i = 1; i <= 17; ++i) {
    std::string lines = "\x7fICAT\r\n@NOBODY" + std::to_string(i) + "\r\n";
    for (int k = 0; k < 10; ++k) lines += "@+N" + std::to_string(i + 1) + "\r\n";
    inst.files["root/TEXTOS/N" + std::to_string(i) + ".txt"] = lines;
  }
  inst.replace(kCarta, "@+PEU", "@+N1");
  int status = -1;
  const std::string out = inst.check(&status);
  EXPECT_EQ(status, 2);
  const std::string innermost = "root/TEXTOS/N16.txt:2: error: \"@NOBODY16\" names no field";
  const size_t first = out.find(innermost);
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_EQ(out.find(innermost, first + 1), std::string::npos) << out;
  EXPECT_NE(out.find("root/TEXTOS/N16.txt:12: error: includes nest deeper than 16"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("N17.txt"), std::string::npos) << out;
}

// The data source is read in one stream, its structure and its values side by side, yet its
// findings come in the order of the checks: the file's lines first, then the records' field
// counts, then their values, then the records' languages; of each kind the first five, then a
// count of the rest.
TEST(InstallationCheckTest, FindingsOfTheDataSourceComeInTheOrderOfItsChecks) {
  Installation inst(false);
  std::string records;
  for (int i = 0; i < 7; ++i) {
    records += "+F2026." + std::to_string(i) + "\r\n+Factura\r\n+sense-arroba\r\n+ATG\r\n-Nom\r\n" +
               "sense marca\r\n*extra\r\n";
  }
  inst.files[kData] = "+DES0\r\n+DES1\r\n+DESMAIL\r\n+DESLANG\r\n*NOM\r\n" + records;
  int status = -1;
  const std::string out = inst.check(&status);
  std::vector<std::string> kinds;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const std::string kind = line.find("sense marca") != std::string::npos ||
                                     line.find("none of -, + and *") != std::string::npos
                                 ? "unmarked"
                             : line.find("lines without a marker") != std::string::npos
                                 ? "unmarked+"
                             : line.find("fields, the header names") != std::string::npos
                                 ? "fields"
                             : line.find("records with more fields") != std::string::npos
                                 ? "fields+"
                             : line.find("is not a plausible mail address") != std::string::npos
                                 ? "mail"
                             : line.find("implausible mail addresses") != std::string::npos
                                 ? "mail+"
                             : line.find("DESLANG \"ATG\"") != std::string::npos ? "language"
                             : line.find("whose letters print nothing") != std::string::npos
                                 ? "language+"
                                 : "";
    if (!kind.empty() && (kinds.empty() || kinds.back() != kind)) kinds.push_back(kind);
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"unmarked", "unmarked+", "fields", "fields+", "mail",
                                             "mail+", "language", "language+"}))
      << out;
  EXPECT_NE(out.find("data/CLIENTS.TXT:6: warning: this record has 6 fields"), std::string::npos)
      << out;
  EXPECT_NE(out.find("and 2 more records with more fields like those above"), std::string::npos)
      << out;
}

// Of the records without their last fields, only those that can be among the first five said
// are kept while the data source is read; which they are depends on the fields the template
// refers to, known only later. Seven records of 4 fields and one of 1 lack NOM (field 5), but
// only the last one lacks DES1 (field 2).
TEST(InstallationCheckTest, RecordsWithoutTheirLastFieldsAreSaidWhateverTheTemplateRefersTo) {
  std::string records;
  for (int i = 0; i < 7; ++i) {
    records += "+F2026." + std::to_string(i) + "\r\n+Factura\r\n+a@b.cat\r\n*CAT\r\n";
  }
  records += "*F2026.9\r\n";  // line 34
  for (const char* field : {"NOM", "DES1"}) {
    SCOPED_TRACE(field);
    Installation inst(false);
    inst.files[kData] = "+DES0\r\n+DES1\r\n+DESMAIL\r\n+DESLANG\r\n*NOM\r\n" + records;
    for (const char* text : {"\r\nBenvolgut", "\r\nEstimado"}) {
      inst.replace(kCarta, std::string("\x02@NOM") + text, std::string("\x02@") + field + text);
    }
    int status = -1;
    const std::string out = inst.check(&status);
    const std::string last = "data/CLIENTS.TXT:34: error: this record has 1 of the header's 5 fields";
    const std::string more = "and 3 more records without their last fields like those above";
    if (std::string(field) == "NOM") {
      EXPECT_NE(out.find("data/CLIENTS.TXT:6: error: this record has 4 of the header's 5 fields"),
                std::string::npos)
          << out;
      EXPECT_EQ(out.find(last), std::string::npos) << out;
      EXPECT_NE(out.find(more), std::string::npos) << out;
    } else {
      EXPECT_NE(out.find(last + ", so its letter prints \"@DES1\" as it stands"),
                std::string::npos)
          << out;
      const std::string said = "prints \"@DES1\" as it stands";
      EXPECT_EQ(out.find(said, out.find(said) + 1), std::string::npos) << out;
      EXPECT_EQ(out.find("more records without their last fields"), std::string::npos) << out;
    }
  }
}

TEST(InstallationCheckTest, AnUnwritableWorkFolderIsAnError) {
  Installation inst(false);
  inst.write();
  testing::openFoldersToOthers(inst.folder.path());
  ::chmod((inst.folder.path() + "work").c_str(), 0555);
  const EnvironmentLookup env = inst.lookup();
  const std::string expected = inst.folder.path() + "work/: error: the work folder is not writable";
  EXPECT_EQ(testing::runInChild([&] {
              if (!testing::dropRootInChild()) return 3;
              const InstallationCheck result = checkInstallation(env);
              for (const Problem& f : result.findings.all()) {
                if (formatProblem("", f).rfind(expected, 0) == 0) return 0;
              }
              return 1;
            }),
            0);
  ::chmod((inst.folder.path() + "work").c_str(), 0755);
}

}  // namespace
}  // namespace qor
