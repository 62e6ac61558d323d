#include "mail/transfer_verdict.h"

namespace qor {

TransferVerdict judgeTransfer(const TransferEnd& end) {
  using Fate = TransferVerdict::Fate;
  using Reason = TransferVerdict::Reason;
  auto verdict = [](Fate fate, Reason reason, bool stopRun) {
    return TransferVerdict{fate, reason, stopRun};
  };
  if (end.code == CURLE_OK) return verdict(Fate::kSent, Reason::kNone, false);
  const int reply = end.replyCode;
  if (end.repliedAfterHanded) {
    // The server answered the whole message: a refusal is final, anything else temporary.
    if (reply >= 500) return verdict(Fate::kRefused, Reason::kRefused, false);
    return verdict(Fate::kPending, Reason::kPutOff, false);
  }
  if (end.handed) return verdict(Fate::kUnconfirmed, Reason::kLostAfterHanded, true);
  if (end.markFailed) return verdict(Fate::kPending, Reason::kNotForced, true);
  const std::string& verb = end.command;
  const bool aboutThisMessage = verb == "RCPT" || verb == "DATA";
  // 552 to MAIL answers the SIZE the message declared: this message is too large, not the
  // sender wrong.
  const bool tooLarge = reply == 552 && verb == "MAIL";
  if (reply >= 500 && (aboutThisMessage || tooLarge)) {
    return verdict(Fate::kRefused, Reason::kRefused, false);
  }
  // 421 is the server closing: it says nothing about this message.
  if (reply >= 400 && reply < 500 && reply != 421 && aboutThisMessage) {
    return verdict(Fate::kPending, Reason::kPutOff, false);
  }
  if (end.code == CURLE_LOGIN_DENIED || verb == "AUTH") {
    return verdict(Fate::kPending, Reason::kLogin, true);
  }
  if (end.code == CURLE_USE_SSL_FAILED) return verdict(Fate::kPending, Reason::kNoEncryption, true);
  if (reply >= 400 && verb == "MAIL") return verdict(Fate::kPending, Reason::kSender, true);
  if (end.code == CURLE_PEER_FAILED_VERIFICATION) {
    return verdict(Fate::kPending, Reason::kCertificate, true);
  }
  // One more try on a new connection: the old one may have been closed idle.
  if (!end.retried) return verdict(Fate::kRetry, Reason::kNone, false);
  return verdict(Fate::kPending, Reason::kUnreachable, true);
}

}  // namespace qor
