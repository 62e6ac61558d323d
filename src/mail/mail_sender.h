#ifndef QOR_MAIL_MAIL_SENDER_H_
#define QOR_MAIL_MAIL_SENDER_H_

#include <sys/socket.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mail/mail_message.h"
#include "mail/outbox.h"

namespace qor {

// What a sending run did with the outbox. `pending` counts the messages left in pendents/ at
// its end, `unconfirmed` those in per-confirmar/ (handed whole to a server whose answer never
// came: they may have been delivered, so they are never sent again by themselves).
struct SendReport {
  int sent = 0, refused = 0, pending = 0, dryRun = 0, unconfirmed = 0;
  int repeats = 0;              // kept in repeticions/ by this run, not sent
  long long firstRepeated = 0;  // the earliest first sending of those, seconds since the epoch
  bool dayLimitReached = false;  // the day's messages (perDay) are used: the rest wait
  // Of the refused, the names of those whose address needs SMTPUTF8, which the server lacks.
  std::vector<std::string> needSmtpUtf8;
  long long resumeAt = 0;        // then: when the next day begins, seconds since the epoch
  // Each "what happened; what to do", no secret in any; the counts above are not repeated here.
  std::vector<std::string> problems;
};

// Sends every message of the outbox's pendents/ over SMTP with libcurl, on
// settings.connections connections at once, and moves each to enviats/ when the server has
// accepted it, to rebutjats/ when it refused the recipient or the message (5xx), or back to
// pendents/ on a temporary refusal (4xx) or when the connection failed before the server had
// the whole message. Each message accepted is added to the outbox's record of what was sent
// before it moves to enviats/; one whose recipient already had the same pages within
// settings.repeatDays is moved to repeticions/ instead of being sent. The pace of
// settings.perMinute and perDay is kept; a server's "slow down" (421, 451, 452) is waited out
// with settings.slowDownPauses. A run whose server cannot be reached, refuses the login or the
// sender, or goes away stops and leaves the rest pending. Only one run sends from an outbox at a time.
// With an empty settings.server nothing is sent: the messages this outbox object added are
// moved to proves/ and counted as a dry run. `progress`, when set, is called with the number of
// messages done so far, from the sending threads but never two at once.
SendReport sendPending(Outbox& outbox, const MailSettings& settings,
                       const std::function<void(int done)>& progress);

// The same sending run, begun while messages are still being added: it sends what is pending
// when it starts, then each name add() hands it, until finish(). So a mailing's first messages
// go out while the rest are still being written.
class MailSending {
 public:
  MailSending(Outbox& outbox, const MailSettings& settings,
              std::function<void(int done)> progress);
  ~MailSending();  // finishes
  MailSending(const MailSending&) = delete;
  MailSending& operator=(const MailSending&) = delete;

  // Checks the server's settings, locks the outbox for sending and opens the connections'
  // threads. False when nothing will be sent (a dry run, or a problem finish() reports).
  bool start();
  // Hands the run the message `name`, just added to pendents/ by this process, to send after
  // what it holds already; before start() too, so that a message added while the run begins is
  // either in what it lists or handed over. Waits while many names wait; returns at once when
  // the run did not start or has stopped, and the message then stays pending.
  void add(const std::string& name);
  // No more names come: waits for the threads, releases the outbox and reports the run. Called
  // after start(), which did a dry run's moves.
  SendReport finish();

 private:
  bool begin();

  struct State;
  std::unique_ptr<State> state_;
};

// True when a connection to `address` stays on this machine (127.0.0.0/8, ::1, either mapped,
// or a local socket): only there may an smtp:// server be spoken to in clear.
bool onThisMachine(const sockaddr* address);

// The server URL as it may be shown: without any user or password it holds.
std::string displayedServer(const std::string& url);

}  // namespace qor

#endif  // QOR_MAIL_MAIL_SENDER_H_
