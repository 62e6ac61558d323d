#ifndef QOR_MAIL_SEND_PACE_H_
#define QOR_MAIL_SEND_PACE_H_

#include <deque>
#include <functional>
#include <mutex>

#include "mail/mail_record.h"

namespace qor {

// The pace a mail provider allows a sender: at most `perMinute` messages in any minute and
// `perDay` in one day (the host's local day); 0 sets no limit. What was sent before this run
// counts, as the record of what was sent tells it, so the day's count survives runs. Several
// sending threads take turns; a thread that finds the minute's messages used waits.
class SendPace {
 public:
  // Seconds since the epoch, and a way to wait; the clock and the sleep of the host unless a
  // test gives its own.
  using Clock = std::function<double()>;
  using Sleep = std::function<void(double seconds)>;

  SendPace(int perMinute, int perDay, const SentRecord& record, double minuteSeconds = 60,
           Clock clock = nullptr, Sleep sleep = nullptr);

  // Takes the turn of one message, waiting as long as the minute's limit asks; false, at once,
  // when the day's messages are all used (the message stays where it is).
  bool take();
  // The start of the next day, seconds since the epoch: when the day's limit no longer holds.
  long long nextDay() const;

 private:
  const int perMinute_, perDay_;
  const double minute_;
  Clock clock_;
  Sleep sleep_;
  std::mutex mutex_;
  std::deque<double> recent_;  // the turns taken within the last minute, oldest first
  long dayCount_ = 0;
  long long dayStart_ = 0, dayEnd_ = 0;
};

// The start of the local day that holds `seconds`, and of the next one.
long long localDayStart(long long seconds);
long long localNextDayStart(long long seconds);

}  // namespace qor

#endif  // QOR_MAIL_SEND_PACE_H_
