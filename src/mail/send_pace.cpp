/*
 * Paces sends against a per-minute and a per-day limit. The constructor seeds both counts from the
 * record of earlier sends; from then on take() keeps them in memory, under the mutex. It checks
 * the day first, then a sliding window of recent turns, and counts a turn before its caller sends.
 */
#include "mail/send_pace.h"

#include <time.h>

#include <chrono>
#include <thread>

namespace qor {

long long localDayStart(long long seconds) {
  const time_t when = static_cast<time_t>(seconds);
  struct tm local;
  ::localtime_r(&when, &local);
  local.tm_hour = local.tm_min = local.tm_sec = 0;
  // -1 makes mktime work out daylight saving for midnight itself; the flag left from `seconds`
  // could be an hour off on a changeover day.
  local.tm_isdst = -1;
  return static_cast<long long>(::mktime(&local));
}

long long localNextDayStart(long long seconds) {
  const time_t when = static_cast<time_t>(seconds);
  struct tm local;
  ::localtime_r(&when, &local);
  // mktime carries 32 January over to 1 February. Adding 86400 seconds would miss midnight on days
  // of 23 or 25 hours.
  local.tm_mday += 1;
  local.tm_hour = local.tm_min = local.tm_sec = 0;
  local.tm_isdst = -1;
  return static_cast<long long>(::mktime(&local));
}

SendPace::SendPace(int perMinute, int perDay, const SentRecord& record, double minuteSeconds,
                   Clock clock, Sleep sleep)
    : perMinute_(perMinute), perDay_(perDay), minute_(minuteSeconds), clock_(std::move(clock)),
      sleep_(std::move(sleep)) {
  if (!clock_) {
    clock_ = [] {
      return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
          .count();
    };
  }
  if (!sleep_) {
    sleep_ = [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); };
  }
  const double now = clock_();
  const long long today = static_cast<long long>(now);
  dayStart_ = localDayStart(today);
  dayEnd_ = localNextDayStart(today);
  if (perDay_ > 0) dayCount_ = record.sentSince(dayStart_);
  if (perMinute_ > 0) {
    // The record keeps whole seconds: a message of the last minute counts from its second.
    for (long long when : record.timesSince(static_cast<long long>(now - minute_))) {
      recent_.push_back(static_cast<double>(when));
    }
  }
}

bool SendPace::take() {
  std::lock_guard<std::mutex> lock(mutex_);
  double now = clock_();
  if (now >= dayEnd_) {
    dayStart_ = dayEnd_;
    dayEnd_ = localNextDayStart(static_cast<long long>(now));
    dayCount_ = 0;
  }
  // Refused before the window is touched, so a refusal neither waits nor uses a turn there.
  if (perDay_ > 0 && dayCount_ >= perDay_) return false;
  if (perMinute_ > 0) {
    while (!recent_.empty() && recent_.front() <= now - minute_) recent_.pop_front();
    // With a limit of 3 and the oldest turn 30 seconds old, the wait is 60 - 30 = 30 seconds; the
    // clock then decides whether a place is free.
    while (static_cast<int>(recent_.size()) >= perMinute_) {
      // The other threads wait too: none may send before the oldest turn leaves the minute.
      sleep_(recent_.front() + minute_ - now);
      now = clock_();
      while (!recent_.empty() && recent_.front() <= now - minute_) recent_.pop_front();
    }
    recent_.push_back(now);
  }
  ++dayCount_;
  return true;
}

long long SendPace::nextDay() const { return dayEnd_; }

}  // namespace qor
