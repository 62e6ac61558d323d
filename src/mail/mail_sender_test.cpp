#include "mail/mail_sender.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "mail/mail_credentials.h"
#include "platform/boot_identity.h"
#include "testing/faults.h"
#include "testing/installation.h"
#include "testing/smtp_server.h"

namespace qor {
namespace {

using testing::readFile;
using testing::SmtpServer;
using testing::SmtpServerOptions;
using testing::TempFolder;

std::string address(int i) { return "client" + std::to_string(i) + "@exemple.cat"; }

std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

class MailSenderTest : public ::testing::Test {
 protected:
  MailSenderTest() : server_(QOR_SMTP_TEST_SERVER, work_.path()) {
    settings_.from = "Gestoria Pujol <factures@pujol.cat>";
    settings_.bodyUtf8 = "Bon dia,\nus enviem el document.\n";
    std::string error;
    EXPECT_TRUE(outbox_.open(work_.systemPath(), &error)) << error;
  }

  void addDocuments(int count) {
    for (int i = 0; i < count; ++i) {
      MailDocument d;
      d.addressCp850 = address(documents_);
      d.descriptionCp850 = "Document " + std::to_string(documents_);
      d.attachmentName = "D" + std::to_string(documents_) + ".pdf";
      d.pdf = "%PDF-1.4 " + std::string(2000 + documents_, 'x');
      std::string error;
      ASSERT_TRUE(outbox_.add(d, settings_, &error)) << error;
      ++documents_;
    }
  }

  // How often the server got each document's message, by recipient.
  std::map<std::string, int> receivedCounts() const {
    std::map<std::string, int> counts;
    for (const std::string& m : server_.received())
      ++counts[headerValue(m.substr(m.find('\n') + 1), "To")];
    return counts;
  }

  // Every document is in exactly one state and the server got it at most once: once when it is
  // in enviats/, never when it is pending, refused or still being sent. Only a run that ended
  // abruptly leaves messages in enviant/ or per-confirmar/.
  void expectAccountedFor(bool abruptEnd) const {
    const std::map<std::string, int> counts = receivedCounts();
    std::map<std::string, std::string> where;
    for (MailState state : {MailState::kPending, MailState::kSending, MailState::kUnconfirmed,
                            MailState::kSent, MailState::kRefused}) {
      for (const std::string& name : outbox_.list(state)) {
        const std::string to = headerValue(readFile(outbox_.path(state, name)), "To");
        EXPECT_EQ(where.count(to), 0u) << to << " is in two states";
        where[to] = mailStateFolder(state);
      }
    }
    ASSERT_EQ(where.size(), static_cast<size_t>(documents_));
    for (const auto& [to, state] : where) {
      const int got = counts.count(to) ? counts.at(to) : 0;
      if (state == std::string("enviats")) {
        EXPECT_EQ(got, 1) << to;
      } else if (state == std::string("per-confirmar")) {
        EXPECT_TRUE(abruptEnd) << to;
        EXPECT_LE(got, 1) << to;
      } else {
        EXPECT_EQ(got, 0) << to << " in " << state;
      }
      if (!abruptEnd) {
        EXPECT_NE(state, "enviant") << to;
      }
    }
  }

  TempFolder work_;
  SmtpServer server_;
  Outbox outbox_;
  MailSettings settings_;
  int documents_ = 0;
};

// Each test of this kind runs against a server that offers PIPELINING, whose MAIL, RCPT and DATA
// then go at once, and one that does not.
class MailSenderBothWaysTest : public MailSenderTest, public ::testing::WithParamInterface<bool> {
 protected:
  SmtpServerOptions serverOptions() const {
    SmtpServerOptions options;
    options.pipelining = GetParam();
    return options;
  }
};

INSTANTIATE_TEST_SUITE_P(Servers, MailSenderBothWaysTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Pipelining" : "OneCommandAtATime";
                         });

TEST_P(MailSenderBothWaysTest, SendsEveryPendingMessageOnceOverSeveralConnections) {
  addDocuments(40);
  ASSERT_TRUE(server_.start(serverOptions()));
  settings_.server = server_.url();
  settings_.connections = 4;
  std::vector<int> progress;
  const SendReport report =
      sendPending(outbox_, settings_, [&](int done) { progress.push_back(done); });
  EXPECT_EQ(report.sent, 40) << joined(report.problems);
  EXPECT_EQ(report.pending, 0);
  EXPECT_EQ(report.refused, 0);
  EXPECT_TRUE(report.problems.empty()) << joined(report.problems);
  ASSERT_EQ(progress.size(), 40u);
  for (size_t i = 0; i < progress.size(); ++i) EXPECT_EQ(progress[i], static_cast<int>(i) + 1);
  expectAccountedFor(false);

  // The server got the very bytes of the outbox, from the sender to the one recipient.
  const std::vector<std::string> sent = outbox_.list(MailState::kSent);
  std::map<std::string, std::string> stored;
  for (const std::string& m : server_.received()) {
    const size_t eol = m.find("\r\n");
    const std::string message = m.substr(eol + 2);
    EXPECT_EQ(m.substr(0, eol),
              "X-Test-Envelope: factures@pujol.cat " + headerValue(message, "To"));
    stored[headerValue(message, "Message-ID")] = message;
  }
  for (const std::string& name : sent) {
    const std::string eml = readFile(outbox_.path(MailState::kSent, name));
    EXPECT_EQ(stored[headerValue(eml, "Message-ID")], eml) << name;
  }

  // A second run finds nothing to send.
  const SendReport again = sendPending(outbox_, settings_, nullptr);
  EXPECT_EQ(again.sent, 0);
  EXPECT_EQ(server_.received().size(), 40u);
}

// A refusal is final for that message only: it is set aside with the reply, the rest goes out.
// A recipient put off (4xx) stays pending and goes out on the resend.
TEST_P(MailSenderBothWaysTest, RefusedMessagesAreSetAsideAndPutOffOnesWait) {
  addDocuments(10);
  MailDocument large;
  large.addressCp850 = "gran@exemple.cat";
  large.pdf = std::string(200 * 1024, 'x');
  std::string error;
  ASSERT_TRUE(outbox_.add(large, settings_, &error)) << error;
  ++documents_;
  SmtpServerOptions options = serverOptions();
  options.refusedRecipients = {address(3), address(7)};
  options.deferredRecipients = {address(5)};
  options.sizeLimit = 100 * 1024;
  ASSERT_TRUE(server_.start(options));
  settings_.server = server_.url();
  const SendReport report = sendPending(outbox_, settings_, nullptr);
  EXPECT_EQ(report.sent, 7) << joined(report.problems);
  EXPECT_EQ(report.refused, 3);
  EXPECT_EQ(report.pending, 1);
  ASSERT_EQ(report.problems.size(), 4u) << joined(report.problems);
  const std::string problems = joined(report.problems);
  EXPECT_NE(problems.find(address(3) + " (550 5.1.1"), std::string::npos) << problems;
  EXPECT_NE(problems.find("gran@exemple.cat (552"), std::string::npos) << problems;
  EXPECT_NE(problems.find("put off " + address(5) + " (450 4.2.1"), std::string::npos) << problems;
  expectAccountedFor(false);
  for (const std::string& name : outbox_.list(MailState::kRefused)) {
    const std::string note =
        readFile(outbox_.path(MailState::kRefused, name.substr(0, name.size() - 4) + ".txt"));
    EXPECT_NE(note.find("reply: 55"), std::string::npos) << name;
  }

  options.deferredRecipients.clear();
  ASSERT_TRUE(server_.start(options));
  settings_.server = server_.url();
  const SendReport resend = sendPending(outbox_, settings_, nullptr);
  EXPECT_EQ(resend.sent, 1) << joined(resend.problems);
  EXPECT_EQ(resend.refused, 0);
  EXPECT_EQ(server_.received().size(), 8u);
  expectAccountedFor(false);
}

// A server's reply is shown and stored with its controls as escapes: it can set no window
// title, clear no screen and fake no line of the report.
TEST_F(MailSenderTest, AServersRepliesReachNoTerminalAsControls) {
  addDocuments(2);
  SmtpServerOptions options;
  options.refusedRecipients = {address(1)};
  options.refusalText = "5.1.1 \x1b]0;owned\x07\x1b[2J\x1b[Hqorprint: mail: 9 sent\x7f";
  ASSERT_TRUE(server_.start(options));
  settings_.server = server_.url();
  const SendReport report = sendPending(outbox_, settings_, nullptr);
  EXPECT_EQ(report.refused, 1) << joined(report.problems);
  const std::string problems = joined(report.problems);
  EXPECT_NE(problems.find("(550 5.1.1 \\x1B]0;owned\\x07\\x1B[2J\\x1B[Hqorprint: mail: 9 sent\\x7F)"),
            std::string::npos)
      << problems;
  const std::vector<std::string> refused = outbox_.list(MailState::kRefused);
  ASSERT_EQ(refused.size(), 1u);
  const std::string note = readFile(
      outbox_.path(MailState::kRefused, refused[0].substr(0, refused[0].size() - 4) + ".txt"));
  EXPECT_NE(note.find("reply: 550 5.1.1 \\x1B]0;owned\\x07"), std::string::npos) << note;
  for (const std::string& text : {problems, note}) {
    for (unsigned char c : text) EXPECT_TRUE(c >= 32 || c == '\n' || c == '\r') << text;
    EXPECT_EQ(text.find('\x7f'), std::string::npos);
  }
}

// A server that stops answering, or none at all: what was not sent stays pending, and a
// resend to a working server sends exactly that.
TEST_F(MailSenderTest, ServerGoneOrMissingLeavesTheRestPendingForResend) {
  const struct {
    const char* name;
    int dropAfter;  // -1: no server at all
    int connections;
  } cases[] = {{"drops after 5", 5, 2}, {"drops at once", 0, 4}, {"no server", -1, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    addDocuments(12);
    const size_t before = server_.received().size();
    settings_.connections = c.connections;
    if (c.dropAfter >= 0) {
      SmtpServerOptions options;
      options.dropAfter = c.dropAfter;
      ASSERT_TRUE(server_.start(options));
      settings_.server = server_.url();
    } else {
      server_.stop();
      settings_.server = "smtp://127.0.0.1:" + std::to_string(testing::unusedPort());
    }
    const SendReport report = sendPending(outbox_, settings_, nullptr);
    const int expectedSent = std::max(c.dropAfter, 0);
    EXPECT_EQ(report.sent, expectedSent);
    EXPECT_EQ(report.pending, 12 - expectedSent);
    EXPECT_EQ(server_.received().size(), before + expectedSent);
    EXPECT_NE(joined(report.problems).find("cannot send to smtp://127.0.0.1:"), std::string::npos)
        << joined(report.problems);
    expectAccountedFor(false);

    ASSERT_TRUE(server_.start());
    settings_.server = server_.url();
    const SendReport resend = sendPending(outbox_, settings_, nullptr);
    EXPECT_EQ(resend.sent, 12 - expectedSent) << joined(resend.problems);
    EXPECT_EQ(resend.pending, 0);
    expectAccountedFor(false);
  }
}

// The server takes a message whole and hangs up before it answers: it may have been delivered,
// so it is never sent again by itself, and the rest goes out on a resend.
TEST_F(MailSenderTest, MessageWhoseAnswerNeverCameIsNotSentAgain) {
  addDocuments(8);
  SmtpServerOptions options;
  options.hangUpAfterData = 3;
  ASSERT_TRUE(server_.start(options));
  settings_.server = server_.url();
  settings_.connections = 1;
  const SendReport report = sendPending(outbox_, settings_, nullptr);
  EXPECT_EQ(report.sent, 3);
  EXPECT_EQ(report.unconfirmed, 1);
  EXPECT_EQ(report.pending, 4);
  EXPECT_NE(joined(report.problems).find("may have been delivered"), std::string::npos);
  expectAccountedFor(true);

  ASSERT_TRUE(server_.start());
  settings_.server = server_.url();
  const SendReport resend = sendPending(outbox_, settings_, nullptr);
  EXPECT_EQ(resend.sent, 4);
  EXPECT_EQ(resend.unconfirmed, 1);
  EXPECT_NE(joined(resend.problems).find("per-confirmar"), std::string::npos);
  EXPECT_EQ(server_.received().size(), 8u);
  expectAccountedFor(true);
}

TEST_F(MailSenderTest, RunKilledHalfwayIsFinishedByResendWithoutDuplicate) {
  addDocuments(30);
  ASSERT_TRUE(server_.start());
  settings_.server = server_.url();
  settings_.connections = 4;
  const int status = testing::runInChild([&] {
    sendPending(outbox_, settings_, [](int done) {
      if (done == 10) ::kill(::getpid(), SIGKILL);
    });
    return 0;
  });
  EXPECT_EQ(status, 128 + SIGKILL);
  EXPECT_GE(server_.received().size(), 10u);
  EXPECT_LT(server_.received().size(), 30u);
  expectAccountedFor(true);

  const SendReport resend = sendPending(outbox_, settings_, nullptr);
  EXPECT_EQ(resend.pending, 0) << joined(resend.problems);
  EXPECT_EQ(outbox_.list(MailState::kSent).size() + outbox_.list(MailState::kUnconfirmed).size(),
            30u);
  expectAccountedFor(true);
}

// A run takes messages into enviant/ a batch at a time with one flush, and moves each on to
// per-confirmar/ before its last bytes without one: within the same start of the machine every
// move it made is there to see, so what it left in enviant/ never reached the server whole and
// goes again; after a restart it may be one whose last move was lost, so it waits for a person.
TEST_F(MailSenderTest, WhatARunLeftInEnviantGoesAgainUnlessTheMachineRestartedSince) {
  ASSERT_FALSE(bootIdentity().empty());
  struct Case {
    std::string bootNote;  // correu/.arrencada as the run that left them wrote it; "-": none
    bool sentAgain;
  } cases[] = {
      {bootIdentity() + "\n", true},
      {"-", true},
      {"00000000-0000-4000-8000-000000000000\n", false},
  };
  ASSERT_TRUE(server_.start());
  settings_.server = server_.url();
  settings_.connections = 2;
  for (const Case& c : cases) {
    const size_t before = server_.received().size();
    addDocuments(3);
    for (const std::string& name : outbox_.list(MailState::kPending)) {
      ASSERT_TRUE(outbox_.move(name, MailState::kPending, MailState::kSending));
    }
    const std::string note = outbox_.root() + ".arrencada";
    if (c.bootNote == "-") {
      ::unlink(note.c_str());
    } else {
      testing::writeFile(note, c.bootNote);
    }
    const SendReport report = sendPending(outbox_, settings_, nullptr);
    EXPECT_EQ(report.sent, c.sentAgain ? 3 : 0) << c.bootNote << joined(report.problems);
    EXPECT_EQ(server_.received().size() - before, c.sentAgain ? 3u : 0u) << c.bootNote;
    EXPECT_EQ(report.unconfirmed, c.sentAgain ? 0 : 3) << c.bootNote;
    EXPECT_EQ(outbox_.list(MailState::kSending).size(), 0u) << c.bootNote;
    EXPECT_EQ(joined(report.problems).find("the machine stopped while an earlier run was sending"
                                           " it") != std::string::npos,
              !c.sentAgain)
        << joined(report.problems);
    // This run's own start is noted for the next one.
    EXPECT_EQ(readFile(note), bootIdentity() + "\n");
    for (const std::string& name : outbox_.list(MailState::kUnconfirmed)) {
      ASSERT_TRUE(outbox_.move(name, MailState::kUnconfirmed, MailState::kSent));
    }
  }
}

// A message the server accepted but that cannot be filed in enviats/ is never sent again, and
// the run stops rather than leave every message waiting for a person.
TEST_F(MailSenderTest, SentMessageThatCannotBeFiledIsNotSentAgain) {
  addDocuments(3);
  ASSERT_TRUE(server_.start());
  settings_.server = server_.url();
  settings_.connections = 1;
  // The outbox and its messages are the account's that sends, which may not write enviats/.
  testing::openFoldersToOthers(work_.path());
  if (::geteuid() == 0) {
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(work_.path() + "correu")) {
      ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chown((work_.path() + "correu").c_str(), 65534, 65534), 0);
  }
  ::chmod((work_.path() + "correu/enviats").c_str(), 0555);
  const int status = testing::runInChild([&] {
    if (!testing::dropRootInChild()) return 10;
    const SendReport report = sendPending(outbox_, settings_, nullptr);
    const bool said =
        joined(report.problems).find("cannot be moved to enviats") != std::string::npos;
    return report.sent == 0 && report.unconfirmed == 1 && report.pending == 2 && said ? 0 : 11;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(server_.received().size(), 1u);
  expectAccountedFor(true);

  ::chmod((work_.path() + "correu/enviats").c_str(), 0755);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(work_.path() + "correu")) {
    ASSERT_EQ(::lchown(entry.path().c_str(), ::geteuid(), ::getegid()), 0);
  }
  ASSERT_EQ(::chown((work_.path() + "correu").c_str(), ::geteuid(), ::getegid()), 0);
  const SendReport resend = sendPending(outbox_, settings_, nullptr);
  EXPECT_EQ(resend.sent, 2) << joined(resend.problems);
  EXPECT_EQ(resend.unconfirmed, 1);
  EXPECT_EQ(server_.received().size(), 3u);
  expectAccountedFor(true);
}

// Whatever another account puts into pendents/ is never sent with this installation's server
// and sender: a link to a file only root may read, a FIFO, another account's message and a
// sparse file of 6 GB (which made every sending run end in bad_alloc) are each named and left
// where they are, and the run sends its own messages.
TEST_F(MailSenderTest, OnlyTheOutboxsOwnMessagesAreReadAndSent) {
  addDocuments(2);
  ASSERT_TRUE(server_.start());
  settings_.server = server_.url();
  const std::string pending = work_.path() + "correu/pendents/";
  const std::string own = readFile(outbox_.path(MailState::kPending, outbox_.pending()[0]));
  std::string intruder = own;
  intruder.insert(own.compare(0, 4, "To: ") == 0 ? 4 : own.find("\r\nTo: ") + 6, "intrus-");
  testing::writeFile(work_.path() + "secret", "To: intrus@exemple.cat\r\n\r\nsecret of root\r\n");
  ::chmod((work_.path() + "secret").c_str(), 0600);
  ASSERT_EQ(::symlink((work_.path() + "secret").c_str(), (pending + "0-link.eml").c_str()), 0);
  ASSERT_EQ(::mkfifo((pending + "0-fifo.eml").c_str(), 0600), 0);
  testing::writeFileWithHole(pending + "0-huge.eml", intruder, int64_t{6} << 30, "\r\n");
  std::vector<std::string> said = {"0-link.eml: is a symbolic link",
                                   "0-fifo.eml: is not a regular file",
                                   "0-huge.eml: holds 644245"};
  if (::geteuid() == 0) {
    testing::writeFile(pending + "0-stranger.eml", intruder);
    ASSERT_EQ(::chown((pending + "0-stranger.eml").c_str(), 65534, 65534), 0);
    said.push_back("0-stranger.eml: belongs to another account (user 65534)");
  }
  const SendReport report = sendPending(outbox_, settings_, nullptr);
  EXPECT_EQ(report.sent, 2) << joined(report.problems);
  EXPECT_EQ(report.pending, static_cast<int>(said.size()));
  const std::string problems = joined(report.problems);
  for (const std::string& words : said) {
    EXPECT_NE(problems.find(words), std::string::npos) << words << " in\n" << problems;
  }
  ASSERT_EQ(server_.received().size(), 2u);
  for (const std::string& m : server_.received()) {
    EXPECT_EQ(m.find("intrus"), std::string::npos);
    EXPECT_EQ(m.find("secret of root"), std::string::npos);
  }
  EXPECT_EQ(testing::folderEntries(pending).size(), said.size());
}

TEST_F(MailSenderTest, DryRunWritesAndSendsNothing) {
  {
    // Left pending by an earlier run: a dry run keeps it for a real one.
    Outbox earlier;
    std::string error;
    ASSERT_TRUE(earlier.open(work_.systemPath(), &error));
    MailDocument d;
    d.addressCp850 = "abans@exemple.cat";
    ASSERT_TRUE(earlier.add(d, settings_, &error));
  }
  addDocuments(5);
  settings_.server = "";
  const SendReport report = sendPending(outbox_, settings_, nullptr);
  EXPECT_EQ(report.dryRun, 5);
  EXPECT_EQ(report.sent, 0);
  EXPECT_EQ(report.pending, 1);
  EXPECT_NE(joined(report.problems).find("Servidor"), std::string::npos);
  EXPECT_EQ(outbox_.list(MailState::kDryRun), outbox_.added());
}

TEST_F(MailSenderTest, OnlyOneRunSendsFromAnOutbox) {
  addDocuments(3);
  ASSERT_TRUE(server_.start());
  settings_.server = server_.url();
  Outbox other;
  std::string error;
  ASSERT_TRUE(other.open(work_.systemPath(), &error));
  ASSERT_TRUE(other.lockForSending(&error));
  outbox_.setSendingLockWait(std::chrono::milliseconds(20));
  const SendReport report = sendPending(outbox_, settings_, nullptr);
  EXPECT_EQ(report.sent, 0);
  EXPECT_EQ(report.pending, 3);
  // Who holds it is said: here, this very process.
  EXPECT_NE(joined(report.problems).find("another qorprint is sending"), std::string::npos);
  EXPECT_NE(joined(report.problems).find("(process " + std::to_string(::getpid()) + ", since "),
            std::string::npos)
      << joined(report.problems);
  other.unlock();
  EXPECT_EQ(sendPending(outbox_, settings_, nullptr).sent, 3);
}

// The password reaches the server and nothing else: not a message, not a problem, not a file.
TEST_F(MailSenderTest, CredentialsAreUsedAndNeverShown) {
  const std::string password = "Secret-pw-1234";
  SmtpServerOptions options;
  options.user = "gestoria";
  options.password = password;
  ASSERT_TRUE(server_.start(options));
  const std::string file = work_.path() + "credencials";
  const struct {
    const char* name;
    std::string content;
    unsigned mode;
    std::string url;
    int sent;
    const char* problem;
  } cases[] = {
      {"right", "gestoria\n" + password + "\n", 0600, server_.url(), 2, nullptr},
      {"crlf lines", "gestoria\r\n" + password + "\r\n", 0400, server_.url(), 2, nullptr},
      {"wrong password", "gestoria\nSecret-pw-9999\n", 0600, server_.url(), 0, "refused the login"},
      {"readable by others", "gestoria\n" + password + "\n", 0644, server_.url(), 0, "chmod 600"},
      {"no user", "\n" + password + "\n", 0600, server_.url(), 0, "no user"},
      {"missing", "", 0, server_.url(), 0, "cannot read the credentials file"},
      {"password in the URL", "gestoria\n" + password + "\n", 0600,
       "smtp://gestoria:" + password + "@127.0.0.1:" + std::to_string(server_.port()), 0,
       "holds a user or password"},
      {"not SMTP", "gestoria\n" + password + "\n", 0600, "http://127.0.0.1/", 0,
       "not an smtp:// or smtps:// URL"},
  };
  int pending = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(file.c_str());
    if (c.mode != 0) {
      testing::writeFile(file, c.content);
      ::chmod(file.c_str(), c.mode);
    }
    addDocuments(2);
    pending += 2;
    settings_.server = c.url;
    settings_.credentialsFile = file;
    const SendReport report = sendPending(outbox_, settings_, nullptr);
    EXPECT_EQ(report.sent, c.sent) << joined(report.problems);
    pending -= c.sent;
    EXPECT_EQ(report.pending, pending);
    const std::string problems = joined(report.problems);
    if (c.problem != nullptr) {
      EXPECT_NE(problems.find(c.problem), std::string::npos) << problems;
    }
    EXPECT_EQ(problems.find(password), std::string::npos) << problems;
    EXPECT_EQ(problems.find("Secret-pw"), std::string::npos) << problems;
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(work_.path() + "correu")) {
    if (entry.is_regular_file()) {
      EXPECT_EQ(readFile(entry.path()).find("Secret-pw"), std::string::npos) << entry.path();
    }
  }
  for (const std::string& m : server_.received()) {
    EXPECT_EQ(m.find("Secret-pw"), std::string::npos);
  }
}

// A FIFO, a device or a folder named as the credentials file is refused at once, as every
// input is: opening a FIFO used to wait for a writer for ever.
TEST(MailCredentialsTest, OnlyARegularFileIsReadAndSayingSoTakesNoWait) {
  TempFolder folder;
  const std::string fifo = folder.path() + "credencials";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/zero"), folder.path()}) {
    MailCredentials credentials;
    std::string error;
    EXPECT_FALSE(credentials.read(path, &error)) << path;
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    EXPECT_TRUE(credentials.user().empty());
  }
}

// A server that offers STARTTLS, or an smtps:// one, is spoken to encrypted, and one whose
// certificate nobody vouches for gets nothing: the message is not sent in the clear instead.
TEST_F(MailSenderTest, TlsIsUsedAndCertificatesAreChecked) {
  SmtpServerOptions options;
  if (!testing::makeSelfSignedCertificate(work_.path(), &options.tlsCertificate, &options.tlsKey)) {
    GTEST_SKIP() << "no /usr/bin/openssl to make a certificate with";
  }
  for (bool implicit : {false, true}) {
    SCOPED_TRACE(implicit ? "smtps://" : "STARTTLS");
    addDocuments(3);
    options.implicitTls = implicit;
    ASSERT_TRUE(server_.start(options));
    settings_.server = server_.url();
    EXPECT_EQ(settings_.server.rfind(implicit ? "smtps://" : "smtp://", 0), 0u);
    const SendReport report = sendPending(outbox_, settings_, nullptr);
    EXPECT_EQ(report.sent, 0);
    EXPECT_EQ(report.pending, documents_);
    EXPECT_NE(joined(report.problems).find("certificate"), std::string::npos)
        << joined(report.problems);
    EXPECT_TRUE(server_.received().empty());
    expectAccountedFor(false);
  }
}

// Whether a server is on this machine is judged by the address connected to: a host name that
// begins with "127." may lead anywhere.
TEST(OnThisMachineTest, OnlyAddressesOfThisMachineCount) {
  const struct {
    const char* address;
    bool here;
  } cases[] = {
      {"127.0.0.1", true},        {"127.200.1.2", true},     {"::1", true},
      {"::ffff:127.0.0.1", true}, {"10.0.0.1", false},       {"128.0.0.1", false},
      {"126.255.255.255", false}, {"::ffff:10.0.0.1", false}, {"2001:db8::127", false},
      {"fe80::1", false},         {"::", false},             {"0.0.0.0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    sockaddr_in in{};
    sockaddr_in6 in6{};
    if (::inet_pton(AF_INET, c.address, &in.sin_addr) == 1) {
      in.sin_family = AF_INET;
      EXPECT_EQ(onThisMachine(reinterpret_cast<const sockaddr*>(&in)), c.here);
    } else {
      ASSERT_EQ(::inet_pton(AF_INET6, c.address, &in6.sin6_addr), 1);
      in6.sin6_family = AF_INET6;
      EXPECT_EQ(onThisMachine(reinterpret_cast<const sockaddr*>(&in6)), c.here);
    }
  }
  sockaddr_un local{};
  local.sun_family = AF_UNIX;
  EXPECT_TRUE(onThisMachine(reinterpret_cast<const sockaddr*>(&local)));
}

// A server without STARTTLS is spoken to in clear, password and all, only when the address
// connected to is on this machine, whatever name leads there.
TEST_F(MailSenderTest, AServerOnThisMachineMayBeSpokenToInClear) {
  SmtpServerOptions options;
  options.user = "gestoria";
  options.password = "Secret-pw-1234";
  ASSERT_TRUE(server_.start(options));
  const std::string file = work_.path() + "credencials";
  testing::writeFile(file, "gestoria\nSecret-pw-1234\n");
  ::chmod(file.c_str(), 0600);
  settings_.credentialsFile = file;
  const std::string port = std::to_string(server_.port());
  int sent = 0;
  for (const std::string& url : {"smtp://127.0.0.1:" + port, "smtp://localhost:" + port,
                                 "smtp://127.0.0.1:" + port + "/"}) {
    SCOPED_TRACE(url);
    addDocuments(2);
    settings_.server = url;
    for (bool plainText : {false, true}) {
      settings_.plainText = plainText;
      const SendReport report = sendPending(outbox_, settings_, nullptr);
      sent += report.sent;
      EXPECT_TRUE(report.problems.empty()) << joined(report.problems);
    }
  }
  EXPECT_EQ(sent, documents_);
  expectAccountedFor(false);
}

TEST(DisplayedServer, DropsUserAndPassword) {
  EXPECT_EQ(displayedServer("smtp://mail.pujol.cat:587"), "smtp://mail.pujol.cat:587");
  EXPECT_EQ(displayedServer("smtps://joan:secret@mail.pujol.cat/"), "smtps://mail.pujol.cat/");
  EXPECT_EQ(displayedServer("smtp://mail.pujol.cat/a@b"), "smtp://mail.pujol.cat/a@b");
}

}  // namespace
}  // namespace qor

namespace qor {
namespace {

// What the server accepts is recorded, and the same pages to the same recipient within the
// window are kept back as a repeat until they are asked for.
TEST_F(MailSenderTest, RecordsWhatWasSentAndKeepsTheSamePagesBackAsARepeat) {
  ASSERT_TRUE(server_.start());
  settings_.server = server_.url();
  settings_.repeatDays = 7;
  auto add = [&](const std::string& to, const std::string& digest) {
    MailDocument d;
    d.addressCp850 = to;
    d.descriptionCp850 = "Factura de gener";
    d.pdf = "%PDF-1.4 x";
    d.pagesDigest = digest;
    d.archivePath = "DOCUMENT\\F26\\0001";
    std::string error;
    ASSERT_TRUE(outbox_.add(d, settings_, &error)) << error;
  };
  add("anna@exemple.cat", "d1");
  add("pere@exemple.cat", "d2");
  SendReport report = sendPending(outbox_, settings_, nullptr);
  EXPECT_EQ(report.sent, 2) << joined(report.problems);
  // Its facts stay in the outbox: the server never sees them.
  for (const std::string& m : server_.received()) {
    EXPECT_EQ(m.find("X-Qor-Document"), std::string::npos) << m;
  }
  const std::string record = readFile(work_.path() + "correu/enviats.txt");
  EXPECT_NE(record.find("\tanna@exemple.cat\tFactura de gener\tDOCUMENT\\F26\\0001\td1\t<"),
            std::string::npos)
      << record;

  add("anna@exemple.cat", "d1");   // the same again: a repeat
  add("ANNA@exemple.cat", "d9");   // other pages: a correction, sent
  add("joan@exemple.cat", "d1");   // the same pages to another recipient: sent
  report = sendPending(outbox_, settings_, nullptr);
  EXPECT_EQ(report.sent, 2) << joined(report.problems);
  EXPECT_EQ(report.repeats, 1);
  EXPECT_GT(report.firstRepeated, 0);
  EXPECT_EQ(outbox_.list(MailState::kRepeat).size(), 1u);
  EXPECT_EQ(server_.received().size(), 4u);

  // Asked for, the repeat goes, once.
  for (const std::string& name : outbox_.list(MailState::kRepeat)) {
    ASSERT_TRUE(outbox_.move(name, MailState::kRepeat, MailState::kPending));
  }
  settings_.sendRepeats = true;
  report = sendPending(outbox_, settings_, nullptr);
  EXPECT_EQ(report.sent, 1) << joined(report.problems);
  EXPECT_EQ(report.repeats, 0);
  EXPECT_EQ(server_.received().size(), 5u);
}

}  // namespace
}  // namespace qor

namespace qor {
namespace {

// The provider's pace, measured where it counts: on the server, by the time each message came.
TEST_F(MailSenderTest, KeepsTheMinutesPaceAndLeavesWhatTheDayCannotTakePending) {
  addDocuments(5);
  ASSERT_TRUE(server_.start());
  settings_.server = server_.url();
  settings_.connections = 2;
  settings_.perMinute = 2;
  settings_.paceMinuteSeconds = 2;  // a short minute, so that the test is quick
  SendReport report = sendPending(outbox_, settings_, nullptr);
  EXPECT_EQ(report.sent, 5) << joined(report.problems);
  const std::vector<double> arrivals = server_.arrivals();
  ASSERT_EQ(arrivals.size(), 5u);
  // The third message of any pair of turns came a minute after the first, give or take the
  // time a message takes to arrive.
  for (size_t i = 2; i < arrivals.size(); ++i) {
    EXPECT_GT(arrivals[i] - arrivals[i - 2], 1.5) << i;
  }

  // A day of 7: the five sent earlier today count, so two more go and the rest wait.
  addDocuments(6);
  settings_.perMinute = 0;
  settings_.perDay = 7;
  report = sendPending(outbox_, settings_, nullptr);
  EXPECT_EQ(report.sent, 2) << joined(report.problems);
  EXPECT_EQ(report.pending, 6 - 2);
  EXPECT_TRUE(report.dayLimitReached);
  EXPECT_GT(report.resumeAt, static_cast<long long>(::time(nullptr)));
  EXPECT_EQ(server_.received().size(), 7u);
}

TEST_F(MailSenderTest, ASlowDownIsWaitedOutWithGrowingPausesThenLeftPending) {
  SmtpServerOptions options;
  options.slowDown = 2;
  ASSERT_TRUE(server_.start(options));
  settings_.server = server_.url();
  settings_.connections = 1;
  settings_.slowDownPauses = {0.05, 0.1, 0.2};
  addDocuments(1);
  SendReport report = sendPending(outbox_, settings_, nullptr);
  EXPECT_EQ(report.sent, 1) << joined(report.problems);
  EXPECT_TRUE(report.problems.empty()) << joined(report.problems);

  // A server that keeps saying so past the pauses: the message waits for --resend.
  server_.stop();
  options.slowDown = 100;
  ASSERT_TRUE(server_.start(options));
  settings_.server = server_.url();
  addDocuments(1);
  report = sendPending(outbox_, settings_, nullptr);
  EXPECT_EQ(report.sent, 0);
  EXPECT_EQ(report.pending, 1);
  EXPECT_NE(joined(report.problems).find("451 4.7.1 too many messages, slow down"),
            std::string::npos)
      << joined(report.problems);
}

}  // namespace
}  // namespace qor

namespace qor {
namespace {

// An address with accents goes to a server that offers SMTPUTF8 as it is; a server that does
// not gets its domain as IDNA when only the domain has them, and none of it otherwise.
TEST_F(MailSenderTest, AddressesWithAccentsGoWhereTheServerTakesThem) {
  auto add = [&](const std::string& cp850) {
    MailDocument d;
    d.addressCp850 = cp850;
    d.descriptionCp850 = "Factura";
    d.pdf = "%PDF-1.4 x";
    std::string error;
    ASSERT_TRUE(outbox_.add(d, settings_, &error)) << error;
  };
  struct Case {
    bool smtpUtf8;
    const char* envelope;  // what the server's envelope line names, or null: refused
  } cases[] = {
      {true, "j\xc3\xb2rdi@p\xc3\xa0gina.cat"},  // jòrdi@pàgina.cat, as it is
      {false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smtpUtf8);
    server_.stop();
    SmtpServerOptions options;
    options.smtpUtf8 = c.smtpUtf8;
    ASSERT_TRUE(server_.start(options));
    settings_.server = server_.url();
    const size_t before = server_.received().size();
    add("j\x95rdi@p\x85gina.cat");  // in code page 850
    const SendReport report = sendPending(outbox_, settings_, nullptr);
    if (c.envelope != nullptr) {
      EXPECT_EQ(report.sent, 1) << joined(report.problems);
      ASSERT_EQ(server_.received().size(), before + 1);
      const std::string got = server_.received().back();
      EXPECT_NE(got.substr(0, got.find('\n')).find(c.envelope), std::string::npos) << got;
    } else {
      EXPECT_EQ(report.refused, 1) << joined(report.problems);
      EXPECT_NE(joined(report.problems).find("does not offer SMTPUTF8"), std::string::npos)
          << joined(report.problems);
      // Named for the print program, which prints such letters in place of mailing them.
      EXPECT_EQ(report.needSmtpUtf8, outbox_.list(MailState::kRefused));
      EXPECT_EQ(server_.received().size(), before);
    }
  }
  // Accents in the domain alone reach a server without SMTPUTF8 as IDNA, in the envelope and To.
  add("jordi@p\x85gina.cat");
  const SendReport report = sendPending(outbox_, settings_, nullptr);
  EXPECT_EQ(report.sent, 1) << joined(report.problems);
  const std::string got = server_.received().back();
  EXPECT_NE(got.find("jordi@xn--pgina-rqa.cat"), std::string::npos) << got;
  EXPECT_EQ(headerValue(got.substr(got.find('\n') + 1), "To"), "jordi@xn--pgina-rqa.cat");
}

}  // namespace
}  // namespace qor
