#ifndef QOR_MAIL_TRANSFER_VERDICT_H_
#define QOR_MAIL_TRANSFER_VERDICT_H_

#include <curl/curl.h>

#include <string>

namespace qor {

// How one SMTP transaction of one message ended, as libcurl and the conversation showed it.
struct TransferEnd {
  CURLcode code = CURLE_OK;
  int replyCode = 0;        // the server's last reply, 0 when none came
  std::string command;      // the verb of the last command sent (MAIL, RCPT, DATA, AUTH, ...)
  bool handed = false;      // the last bytes went to libcurl: the message is in per-confirmar/
  bool repliedAfterHanded = false;  // the server answered the end of the message
  bool markFailed = false;  // it could not be moved to per-confirmar/, so the transfer stopped
  bool retried = false;     // this was the second try, on a fresh connection
};

// What becomes of the message, and why when it was not sent.
struct TransferVerdict {
  enum class Fate { kSent, kRefused, kPending, kUnconfirmed, kRetry };
  enum class Reason {
    kNone,             // sent, or tried again
    kRefused,          // a final refusal (5xx) of the recipient or the message
    kPutOff,           // a temporary refusal (4xx) of this message alone
    kLostAfterHanded,  // the connection ended after the whole message had gone out
    kNotForced,        // it could not be moved to per-confirmar/ and forced to the disk
    kLogin,            // the server refused the login
    kNoEncryption,     // the server offers no encryption for the password
    kSender,           // the server refused the sender
    kCertificate,      // the server's certificate cannot be trusted
    kUnreachable,      // the server cannot be reached, or went away
  };
  Fate fate = Fate::kPending;
  Reason reason = Reason::kNone;
  bool stopRun = false;  // the server cannot take any message now

  bool operator==(const TransferVerdict&) const = default;
};

// Decides from how the transaction ended what becomes of the message: no file is touched here.
TransferVerdict judgeTransfer(const TransferEnd& end);

}  // namespace qor

#endif  // QOR_MAIL_TRANSFER_VERDICT_H_
