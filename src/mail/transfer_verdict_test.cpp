/*
 * Checks judgeTransfer as a table: each row pairs a hand-built transaction end with the fate,
 * reason and stop flag it must give. Small builders fill in the ends, so no server, connection or
 * file is involved. Many rows would fit more than one rule, so the table also pins the order in
 * which judgeTransfer tries them.
 */
#include "mail/transfer_verdict.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

using Fate = TransferVerdict::Fate;
using Reason = TransferVerdict::Reason;

struct Case {
  const char* what;
  TransferEnd end;
  // Rows fill this by position: fate, reason, stopRun.
  TransferVerdict verdict;
};

// Flags keep their false defaults, so this is a first try that stopped before the whole message
// went out. An empty command means no verb was sent; null must not be passed, as it is assigned to
// a std::string.
TransferEnd ended(CURLcode code, int reply, const char* command) {
  TransferEnd end;
  end.code = code;
  end.replyCode = reply;
  end.command = command;
  return end;
}

// With `answered` false the reply is left over from before the message's end: 354 then gives
// kUnconfirmed, not a verdict on the message.
TransferEnd handed(CURLcode code, int reply, bool answered) {
  TransferEnd end = ended(code, reply, "DATA");
  end.handed = true;
  end.repliedAfterHanded = answered;
  return end;
}

// Works on a copy. The flag matters only to the last rule: 421 to RCPT gives kRetry without it,
// kUnreachable with it.
TransferEnd retried(TransferEnd end) {
  end.retried = true;
  return end;
}

TEST(JudgeTransfer, EveryWayATransactionEndsHasItsFate) {
  TransferEnd notForced = ended(CURLE_ABORTED_BY_CALLBACK, 354, "DATA");
  // Without this flag the row would end as kRetry, since 354 is below 400 and no other rule
  // matches.
  notForced.markFailed = true;
  const Case cases[] = {
      {"accepted", handed(CURLE_OK, 250, true), {Fate::kSent, Reason::kNone, false}},
      {"refused after the whole message", handed(CURLE_SEND_ERROR, 554, true),
       {Fate::kRefused, Reason::kRefused, false}},
      {"put off after the whole message", handed(CURLE_SEND_ERROR, 451, true),
       {Fate::kPending, Reason::kPutOff, false}},
      {"connection lost after the whole message", handed(CURLE_RECV_ERROR, 354, false),
       {Fate::kUnconfirmed, Reason::kLostAfterHanded, true}},
      {"not forced to the disk", notForced, {Fate::kPending, Reason::kNotForced, true}},
      {"recipient refused", ended(CURLE_SEND_ERROR, 550, "RCPT"),
       {Fate::kRefused, Reason::kRefused, false}},
      {"message refused before its end", ended(CURLE_SEND_ERROR, 554, "DATA"),
       {Fate::kRefused, Reason::kRefused, false}},
      {"too large for the server's SIZE", ended(CURLE_SEND_ERROR, 552, "MAIL"),
       {Fate::kRefused, Reason::kRefused, false}},
      {"recipient put off", ended(CURLE_SEND_ERROR, 450, "RCPT"),
       {Fate::kPending, Reason::kPutOff, false}},
      {"server closing is no verdict on the message", ended(CURLE_SEND_ERROR, 421, "RCPT"),
       {Fate::kRetry, Reason::kNone, false}},
      {"closing again on the fresh connection", retried(ended(CURLE_SEND_ERROR, 421, "RCPT")),
       {Fate::kPending, Reason::kUnreachable, true}},
      {"login refused", ended(CURLE_LOGIN_DENIED, 535, "AUTH"),
       {Fate::kPending, Reason::kLogin, true}},
      {"login cut short", ended(CURLE_RECV_ERROR, 0, "AUTH"),
       {Fate::kPending, Reason::kLogin, true}},
      {"no encryption offered", ended(CURLE_USE_SSL_FAILED, 250, "EHLO"),
       {Fate::kPending, Reason::kNoEncryption, true}},
      {"sender refused", ended(CURLE_SEND_ERROR, 553, "MAIL"),
       {Fate::kPending, Reason::kSender, true}},
      {"sender put off", ended(CURLE_SEND_ERROR, 451, "MAIL"),
       {Fate::kPending, Reason::kSender, true}},
      {"untrusted certificate", ended(CURLE_PEER_FAILED_VERIFICATION, 0, "STARTTLS"),
       {Fate::kPending, Reason::kCertificate, true}},
      {"no server on the first try", ended(CURLE_COULDNT_CONNECT, 0, ""),
       {Fate::kRetry, Reason::kNone, false}},
      {"no server on the second try", retried(ended(CURLE_COULDNT_CONNECT, 0, "")),
       {Fate::kPending, Reason::kUnreachable, true}},
  };
  for (const Case& c : cases) {
    const TransferVerdict got = judgeTransfer(c.end);
    // Compared field by field, so a failure shows which part differs, and the remaining rows still
    // run.
    EXPECT_EQ(got.fate, c.verdict.fate) << c.what;
    EXPECT_EQ(got.reason, c.verdict.reason) << c.what;
    EXPECT_EQ(got.stopRun, c.verdict.stopRun) << c.what;
  }
}

}  // namespace
}  // namespace qor
