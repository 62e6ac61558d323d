// The print program started by the merge program, as an installation runs it: the check before
// mail, the record of what was sent and the bodies per language, with a private print scheduler
// and a local mail server.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "check/installation_check.h"
#include "mail/mail_message.h"
#include "testing/cups_scheduler.h"
#include "testing/faults.h"
#include "testing/installation.h"
#include "testing/mail_reading.h"
#include "testing/smtp_server.h"

namespace qor {
namespace {

using testing::readFile;
using testing::writeFile;

const char kTemplate[] =
    "\x7fP66\r\n"
    "\x7f"
    "1095  0E\r\n"
    "\x7fICAT\r\n"
    "\x02@NOM\r\n"
    "\x02@POBLACIO\r\n"
    "Benvolgut client, us enviem la factura @DES0.\r\n"
    "\x7fISPA\r\n"
    "\x02@NOM\r\n"
    "\x02@POBLACIO\r\n"
    "Estimado cliente, le enviamos la factura @DES0.\r\n";
const char kClients[] =
    "+DES0\r\n+DES1\r\n+DESMAIL\r\n+DESLANG\r\n+NOM\r\n*POBLACIO\r\n"
    "+F2026.1\r\n+Factura de gener\r\n+anna@exemple.cat\r\n+CAT\r\n+Anna Puig\r\n*Girona\r\n"
    "+F2026.2\r\n+Factura de enero\r\n+luis@exemple.cat\r\n+SPA\r\n+Luis Gil\r\n*Madrid\r\n"
    "+F2026.3\r\n+Factura de gener\r\n+\r\n+CAT\r\n+Rosa Vila\r\n*Vic\r\n";

class PrintGateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(scheduler_.start(&error)) << error;
    ASSERT_TRUE(scheduler_.addQueue("test", &error)) << error;
    ASSERT_TRUE(server_.start());
    files_["work/QorMerge.ini"] =
        "[MailMerge]\r\nOpcio=C\r\nDatExp=20261220\r\nCircular=CARTA\r\nMaxCop=1\r\nMerge=" +
        folder_.path() + "data/CLIENTS.TXT\r\n";
    files_["work/TumoTerm.ini"] = "[Sistema]\r\nSortida=L1\r\nIdioma=CAT\r\n";
    files_["root/Tumo.ini"] = "[Usuari]\r\nIdioma=CAT\r\n[Capcalera]\r\nMEM1=Qor Serveis\r\n";
    files_["root/TEXTOS/CARTA.txt"] = kTemplate;
    files_["data/CLIENTS.TXT"] = kClients;
    files_["root/CORREU/ES.TXT"] = "Estimado cliente:\r\nle adjuntamos la factura.\r\n";
    setMail("Text=Bon dia, us adjuntem la factura.\r\nTextSPA=CORREU\\ES.TXT\r\n");
    // The suite's QORPRINT is the print program built here.
    files_["bin/QORPRINT"] = std::string("#!/bin/sh\nexec '") + QORPRINT_PATH + "' \"$@\"\n";
  }

  void setMail(const std::string& keys) {
    files_["work/QORPRINT.INI"] =
        "[Opcions]\r\nCorreu=N\r\n[Impressores]\r\nL1=test\r\n[Correu]\r\nServidor=" +
        server_.url() + "\r\nRemitent=oficina@exemple.cat\r\n" + keys;
  }
  void replace(const std::string& name, const std::string& from, const std::string& to) {
    std::string& bytes = files_[name];
    const size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos) << name << ": " << from;
    bytes.replace(at, from.size(), to);
  }

  std::map<std::string, std::string> environment() const {
    std::map<std::string, std::string> env = {{"QORTMP", folder_.path() + "work"},
                                              {"QORROOT", folder_.path() + "root/"},
                                              {"QOREXE", folder_.path() + "bin/"},
                                              {"CUPS_SERVER", scheduler_.socketPath()},
                                              {"HOME", scheduler_.homeFolder()}};
    for (const char* name : {"LSAN_OPTIONS", "ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
      if (const char* value = ::getenv(name)) env[name] = value;
    }
    return env;
  }

  // The suite's letter run: the merge program, which starts the print program; what the print
  // program reported.
  std::string mailing() {
    for (const auto& [name, bytes] : files_) writeFile(folder_.path() + name, bytes);
    ::chmod((folder_.path() + "bin/QORPRINT").c_str(), 0755);
    return testing::runQorMergeProgram(folder_.path(), environment()).standardError;
  }
  std::string qorprint(const std::vector<std::string>& arguments) {
    return testing::runProgram(QORPRINT_PATH, arguments, folder_.path(), environment())
        .standardError;
  }

  // qorcheck's error lines for the installation as it stands.
  std::vector<std::string> checkErrors() {
    const std::map<std::string, std::string> env = environment();
    const InstallationCheck check = checkInstallation([&env](const std::string& name) {
      auto it = env.find(name);
      return it == env.end() ? std::string() : it->second;
    });
    std::vector<std::string> lines;
    for (const Problem& f : check.findings.all()) {
      if (f.severity == Severity::kError) lines.push_back(formatProblem("", f));
    }
    return lines;
  }

  // Who got how many messages, and the body each last got.
  std::map<std::string, int> received(std::map<std::string, std::string>* bodies = nullptr) {
    std::map<std::string, int> counts;
    for (const std::string& m : server_.received()) {
      const std::string message = m.substr(m.find('\n') + 1);
      const std::string to = headerValue(message, "To");
      ++counts[to];
      if (bodies != nullptr) {
        (*bodies)[to] = testing::decodeBase64(testing::mimeParts(message).at(0).body);
      }
    }
    return counts;
  }
  void expectHeldThenReleased(const std::string& found);
  size_t inFolder(const std::string& state) const {
    return testing::folderEntries(folder_.path() + "work/correu/" + state).size();
  }

  testing::CupsScheduler scheduler_{QOR_CUPSD, QOR_LPADMIN};
  testing::TempFolder folder_;
  testing::SmtpServer server_{QOR_SMTP_TEST_SERVER, folder_.path()};
  std::map<std::string, std::string> files_;
};

TEST_F(PrintGateTest, EachLetterIsMailedOnceWithTheBodyOfItsLanguage) {
  std::string err = mailing();
  EXPECT_NE(err.find("mail: 2 sent, 0 refused, 0 pending"), std::string::npos) << err;
  std::map<std::string, std::string> bodies;
  EXPECT_EQ(received(&bodies),
            (std::map<std::string, int>{{"anna@exemple.cat", 1}, {"luis@exemple.cat", 1}}));
  EXPECT_EQ(bodies["anna@exemple.cat"], "Bon dia, us adjuntem la factura.\r\n");
  EXPECT_EQ(bodies["luis@exemple.cat"], "Estimado cliente:\r\nle adjuntamos la factura.\r\n");
  // The letter without an address is printed.
  EXPECT_EQ(scheduler_.jobIds(), std::vector<int>{1});

  // The suite's menu entry pressed again: the same letters, a new spool of the same bytes, is
  // the same mailing, whose messages the outbox has already; nothing is sent, and one line says
  // so.
  err = mailing();
  EXPECT_NE(err.find("2 message(s) were already in the outbox"), std::string::npos) << err;
  EXPECT_NE(err.find("mail: 0 sent, 0 refused, 0 pending\n"), std::string::npos) << err;
  EXPECT_EQ(received().size(), 2u);
  EXPECT_EQ(inFolder("repeticions"), 0u);

  // A corrected letter (other pages) is mailed as usual.
  replace("data/CLIENTS.TXT", "*Madrid", "*Toledo");
  err = mailing();
  EXPECT_NE(err.find("mail: 1 sent, 0 refused, 0 pending, 1 repeated"), std::string::npos) << err;
  EXPECT_EQ(received(),
            (std::map<std::string, int>{{"anna@exemple.cat", 1}, {"luis@exemple.cat", 2}}));
}

// Each mistake that would mail wrong letters keeps every message back, says where in qorcheck's
// own words, and leaves printing alone; the held messages go, once, when released.
void PrintGateTest::expectHeldThenReleased(const std::string& found) {
  const std::string err = mailing();
  EXPECT_NE(err.find(found), std::string::npos) << err;
  const std::vector<std::string> lines = checkErrors();
  EXPECT_FALSE(lines.empty());
  for (const std::string& line : lines) {
    EXPECT_NE(err.find("qorprint: " + line + "\n"), std::string::npos) << line << " in\n" << err;
  }
  EXPECT_NE(err.find("2 message(s) of this run are held in correu/retinguts"), std::string::npos)
      << err;
  EXPECT_TRUE(received().empty());
  EXPECT_EQ(inFolder("retinguts"), 2u);
  EXPECT_EQ(scheduler_.jobIds().size(), 1u);
  const std::string resent = qorprint({"--resend", "--held"});
  EXPECT_NE(resent.find("released 2 held message(s)"), std::string::npos) << resent;
  EXPECT_NE(resent.find("mail: 2 sent"), std::string::npos) << resent;
  EXPECT_EQ(received().size(), 2u);
  EXPECT_EQ(inFolder("retinguts"), 0u);
}

TEST_F(PrintGateTest, AMisspeltFieldHoldsTheMessages) {
  replace("root/TEXTOS/CARTA.txt", "@POBLACIO", "@POBLACO");
  expectHeldThenReleased("\"@POBLACO\" names no field of the data source");
}

TEST_F(PrintGateTest, ARecordWithoutItsLastFieldsHoldsTheMessages) {
  replace("data/CLIENTS.TXT", "+CAT\r\n+Anna Puig\r\n*Girona", "*CAT");
  expectHeldThenReleased(
      "this record has 4 of the header's 6 fields, so its letter prints \"@NOM\", "
      "\"@POBLACIO\" as it stands");
}

TEST_F(PrintGateTest, ABodyFileThatIsMissingHoldsTheMessages) {
  setMail("Text=CORREU\\COS.TXT\r\n");
  expectHeldThenReleased("Text names the file \"CORREU\\COS.TXT\", which is not found");
}


// A refused message corrected and sent again arrives once, at the new address; a refused or
// held document can be printed instead, once.
TEST_F(PrintGateTest, ARefusedMessageGoesOnceToItsCorrectedAddressOrIsPrintedOnce) {
  server_.stop();
  testing::SmtpServerOptions options;
  options.refusedRecipients = {"luis@exemple.cat"};
  ASSERT_TRUE(server_.start(options));
  setMail("Text=Bon dia.\r\n");
  std::string err = mailing();
  EXPECT_NE(err.find("mail: 1 sent, 1 refused"), std::string::npos) << err;
  const std::vector<std::string> refused =
      testing::folderEntries(folder_.path() + "work/correu/rebutjats");
  ASSERT_EQ(refused.size(), 2u);  // the message and the server's reply beside it
  const std::string message =
      refused[0].find(".eml") != std::string::npos ? refused[0] : refused[1];

  err = qorprint({"--resend", "--to", "luis.gil@exemple.cat", message});
  EXPECT_NE(err.find("goes to luis.gil@exemple.cat in place of its refused address"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("mail: 1 sent"), std::string::npos) << err;
  EXPECT_EQ(received(),
            (std::map<std::string, int>{{"anna@exemple.cat", 1}, {"luis.gil@exemple.cat", 1}}));
  // Corrected once: the message is no longer among the refused.
  err = qorprint({"--resend", "--to", "luis.gil@exemple.cat", message});
  EXPECT_NE(err.find("is no message in rebutjats/"), std::string::npos) << err;
  EXPECT_EQ(received().size(), 2u);
  EXPECT_NE(
      readFile(folder_.path() + "work/correu/enviats.txt").find("\tluis.gil@exemple.cat\t"),
      std::string::npos);

  // Held messages printed instead: each once, on the terminal's device, as a job of its own.
  replace("root/TEXTOS/CARTA.txt", "@POBLACIO", "@POBLACO");
  replace("data/CLIENTS.TXT", "F2026.1", "F2026.4");
  mailing();
  const std::vector<std::string> held =
      testing::folderEntries(folder_.path() + "work/correu/retinguts");
  ASSERT_EQ(held.size(), 2u);
  const size_t jobs = scheduler_.jobIds().size();
  err = qorprint({"--print", held[0], folder_.path() + "work/correu/retinguts/" + held[1]});
  EXPECT_NE(err.find("printed " + held[0] + " on test"), std::string::npos) << err;
  EXPECT_EQ(scheduler_.jobIds().size(), jobs + 2);
  EXPECT_EQ(inFolder("impresos"), 2u);
  err = qorprint({"--print", held[0]});
  EXPECT_NE(err.find("is no message in rebutjats/, retinguts/"), std::string::npos) << err;
  EXPECT_EQ(scheduler_.jobIds().size(), jobs + 2);
  EXPECT_TRUE(received().size() == 2u);
}


// ImprimirRebutjats=S: what the server refused is printed at the end of the run, on its own job.
TEST_F(PrintGateTest, WhatTheServerRefusedIsPrintedOnAJobOfItsOwn) {
  server_.stop();
  testing::SmtpServerOptions options;
  options.refusedRecipients = {"luis@exemple.cat"};
  ASSERT_TRUE(server_.start(options));
  setMail("Text=Bon dia.\r\nImprimirRebutjats=S\r\n");
  const std::string err = mailing();
  EXPECT_NE(err.find("mail: 1 sent, 1 refused"), std::string::npos) << err;
  EXPECT_NE(err.find("printed the 1 letter the server refused on test, job 2"), std::string::npos)
      << err;
  ASSERT_EQ(scheduler_.jobIds(), (std::vector<int>{1, 2}));
  EXPECT_EQ(testing::ippTextAttribute(scheduler_.jobControl(2), "job-name"),
            "qorprint: refused letters, 1 letter on 1 page");
  EXPECT_EQ(inFolder("impresos"), 1u);
  // Printed once: nothing is left to print again.
  const std::string printed = testing::folderEntries(folder_.path() + "work/correu/impresos")[0];
  EXPECT_NE(qorprint({"--print", printed}).find("is no message in rebutjats/, retinguts/"),
            std::string::npos);
}


// An address with accents in its local part cannot be given to a server without SMTPUTF8: its
// letter is printed at the end of the run on a job of its own, whatever ImprimirRebutjats says,
// while what the server itself refused stays in rebutjats/.
TEST_F(PrintGateTest, AnAddressThatNeedsSmtpUtf8IsPrintedWhenTheServerLacksIt) {
  server_.stop();
  testing::SmtpServerOptions options;
  options.refusedRecipients = {"anna@exemple.cat"};
  ASSERT_TRUE(server_.start(options));
  setMail("Text=Bon dia.\r\n");
  replace("data/CLIENTS.TXT", "+luis@exemple.cat", "+llu\xa1s@exemple.cat");  // "lluís"
  const std::string err = mailing();
  EXPECT_NE(err.find("mail: 0 sent, 2 refused"), std::string::npos) << err;
  EXPECT_NE(err.find("does not offer SMTPUTF8"), std::string::npos) << err;
  EXPECT_NE(err.find("printed the 1 letter the server refused on test, job 2"), std::string::npos)
      << err;
  ASSERT_EQ(scheduler_.jobIds(), (std::vector<int>{1, 2}));
  EXPECT_EQ(testing::ippTextAttribute(scheduler_.jobControl(2), "job-name"),
            "qorprint: refused letters, 1 letter on 1 page");
  EXPECT_TRUE(received().empty());
  EXPECT_EQ(inFolder("impresos"), 1u);
  // Anna's message stays refused; beside it, each refusal's reply.
  size_t messages = 0;
  for (const std::string& name : testing::folderEntries(folder_.path() + "work/correu/rebutjats")) {
    messages += name.find(".eml") != std::string::npos;
  }
  EXPECT_EQ(messages, 1u);
}


// A letter that prints no text is never mailed as it is; the others go.
TEST_F(PrintGateTest, AnEmptyLetterIsHeld) {
  replace("root/TEXTOS/CARTA.txt",
          "\x02@NOM\r\n\x02@POBLACIO\r\nEstimado cliente, le enviamos la factura @DES0.\r\n",
          " \r\n");
  const std::string err = mailing();
  EXPECT_NE(err.find("the letter to luis@exemple.cat has no text on any page"), std::string::npos)
      << err;
  EXPECT_NE(err.find("1 message(s) of this run are held in correu/retinguts"), std::string::npos)
      << err;
  EXPECT_EQ(received(), (std::map<std::string, int>{{"anna@exemple.cat", 1}}));
  EXPECT_EQ(inFolder("retinguts"), 1u);
}


// qorcheck asks the print service, as the print program would, whether the device's queue takes
// jobs.
TEST_F(PrintGateTest, QorcheckSaysWhenTheDevicesQueueTakesNoJobs) {
  for (const auto& [name, bytes] : files_) writeFile(folder_.path() + name, bytes);
  ::chmod((folder_.path() + "bin/QORPRINT").c_str(), 0755);
  auto qorcheck = [&] {
    return testing::runProgram(QORCHECK_PATH, {}, folder_.path(), environment()).standardOutput;
  };
  EXPECT_EQ(qorcheck().find("the device"), std::string::npos) << qorcheck();
  ASSERT_TRUE(scheduler_.rejectJobs("test"));
  std::string out = qorcheck();
  EXPECT_NE(out.find("QORPRINT.INI:4: error: the device \"L1\" prints on \"test\", but the print "
                     "queue \"test\" refuses jobs (cupsaccept test lets it take them): the "
                     "print program prints nothing"),
            std::string::npos)
      << out;
  replace("work/QORPRINT.INI", "L1=test", "L1=absent");
  writeFile(folder_.path() + "work/QORPRINT.INI", files_["work/QORPRINT.INI"]);
  out = qorcheck();
  EXPECT_NE(out.find("prints on \"absent\", but no print queue \"absent\""), std::string::npos)
      << out;
}

}  // namespace
}  // namespace qor
