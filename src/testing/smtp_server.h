#ifndef QOR_TESTING_SMTP_SERVER_H_
#define QOR_TESTING_SMTP_SERVER_H_

#include <string>
#include <vector>

#include "testing/process.h"

namespace qor::testing {

// How the test server behaves.
struct SmtpServerOptions {
  std::vector<std::string> refusedRecipients;   // answered 550 at RCPT
  std::vector<std::string> deferredRecipients;  // answered 450 at RCPT
  std::string refusalText;  // what follows "550" for a refused recipient; empty: the usual text
  int dropAfter = -1;  // after this many messages, every connection ends at MAIL
  int hangUpAfterData = -1;  // after this many, the next is stored but never answered
  int sizeLimit = -1;        // larger messages are refused (552); -1: 32 MiB
  std::string user, password;          // with a user, a login is asked for
  std::string tlsCertificate, tlsKey;  // PEM files: STARTTLS is offered with them
  bool implicitTls = false;            // with them, TLS from the start (smtps://)
  int slowDown = 0;  // the first this many recipients are answered 451 (slow down)
  bool smtpUtf8 = false;  // SMTPUTF8 is offered, and addresses with accents taken
  bool pipelining = true;  // PIPELINING is offered, as servers commonly do
};

// A real SMTP server on 127.0.0.1 for one test: scripts/smtp-test-server.py run by Debian's
// /usr/bin/python3 on a free port, started and stopped by the test. What it accepts stays in a
// store folder across restarts, so a test can stop it, start it anew and count every message.
class SmtpServer {
 public:
  // `script` is the server script's path; the store folder is made in `storeFolder`.
  SmtpServer(std::string script, std::string storeFolder);
  ~SmtpServer();
  SmtpServer(const SmtpServer&) = delete;
  SmtpServer& operator=(const SmtpServer&) = delete;

  // Starts the server and waits until it listens; false when it did not within 20 seconds.
  bool start(const SmtpServerOptions& options = {});
  void stop();

  std::string url() const {
    return (implicitTls_ ? "smtps://127.0.0.1:" : "smtp://127.0.0.1:") + std::to_string(port_);
  }
  int port() const { return port_; }
  // Every message accepted so far, in the order of acceptance, each with its envelope line.
  std::vector<std::string> received() const;
  // When each of them arrived, seconds since the epoch, in the same order.
  std::vector<double> arrivals() const;

 private:
  std::string script_;
  std::string store_;
  Process server_;
  int port_ = 0;
  bool implicitTls_ = false;
};

// Makes a self-signed certificate for "localhost" and its key in `folder` with /usr/bin/openssl;
// false when that cannot be done (no openssl on the host).
bool makeSelfSignedCertificate(const std::string& folder, std::string* certificate,
                               std::string* key);

}  // namespace qor::testing

#endif  // QOR_TESTING_SMTP_SERVER_H_
