#ifndef QOR_MAIL_SMTP_TRANSACTION_H_
#define QOR_MAIL_SMTP_TRANSACTION_H_

#include <curl/curl.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace qor {

// A connection that libcurl opened and handed over (CURLOPT_CONNECT_ONLY): the greeting, EHLO,
// STARTTLS and the login are libcurl's work, the messages go on it by hand. libcurl sends one
// command at a time and waits for each answer; a server that offers PIPELINING (RFC 2920) takes
// MAIL, RCPT and DATA at once, which saves two waits for its answer on every message.
class SmtpChannel {
 public:
  SmtpChannel(CURL* curl, int timeoutSeconds);
  SmtpChannel(const SmtpChannel&) = delete;
  SmtpChannel& operator=(const SmtpChannel&) = delete;

  // False when the connection broke, or the server took nothing for the timeout.
  bool send(std::string_view bytes);
  // The next whole reply, within the timeout: its code, and its lines joined as they may be
  // shown. False when the connection broke or the reply did not come whole in time.
  bool readReply(int* code, std::string* text);
  // Ends the connection at once, so that libcurl's QUIT when the handle goes never waits for a
  // server that stopped answering.
  void cut();

 private:
  // Until the socket is ready for `events`; false at the deadline.
  bool wait(short events, std::chrono::steady_clock::time_point deadline);

  CURL* curl_;
  curl_socket_t socket_ = CURL_SOCKET_BAD;
  std::chrono::steady_clock::duration timeout_;
  std::string received_;  // read, not yet taken as replies
};

// What a server's answer to EHLO offers that a message's transaction uses.
struct SmtpOffer {
  bool pipelining = false;
  bool size = false;      // SIZE (RFC 1870): the message's size goes with MAIL
  bool smtpUtf8 = false;  // SMTPUTF8 (RFC 6531)
};
// From the lines of the server's answer to EHLO, as the conversation showed them.
SmtpOffer readSmtpOffer(std::string_view ehloReply);

// How one message's transaction ended.
struct SmtpTransaction {
  bool accepted = false;  // the server took the message: 2xx to its end
  bool broken = false;    // the connection broke, timed out or was cut: nothing more goes on it
  int replyCode = 0;      // the reply that decided, 0 when none came
  std::string reply;      // that reply as it may be shown
  std::string command;    // the verb of the command that reply answered, or the last one sent
  bool handed = false;    // the last bytes went out: the message is in per-confirmar/
  bool repliedAfterHanded = false;  // the server answered the end of the message
  bool markFailed = false;  // beforeLastBytes said no, so the transaction was stopped
};

// Sends `message` from `from` to `to` on `channel`. Both addresses go into the commands as they
// are, so they must be plausible addresses (plausibleMailAddress: no blank, control or angle
// bracket). `beforeLastBytes` is called once everything
// but the end of the data has gone, and must be true for the end to go; false stops the
// transaction, and cuts the connection, since a server amid DATA cannot be told otherwise.
// A transaction that ends without the message taken and the connection in step is reset (RSET),
// so that the next message can go on the same connection.
SmtpTransaction sendMessage(SmtpChannel& channel, const SmtpOffer& offer, const std::string& from,
                            const std::string& to, std::string_view message,
                            const std::function<bool()>& beforeLastBytes);

// `message` as DATA carries it: a "." added before every line that begins with one, then the end
// of the data (CRLF "." CRLF, the first CRLF only when the message does not end with one).
std::string dotStuffedWithEnd(std::string_view message);

}  // namespace qor

#endif  // QOR_MAIL_SMTP_TRANSACTION_H_
