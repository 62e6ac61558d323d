#include "mail/send_pace.h"

#include <gtest/gtest.h>

#include <vector>

#include "testing/installation.h"

namespace qor {
namespace {

// A clock that moves only when the pace waits, so that a test sees every wait exactly.
struct FakeTime {
  double now = 0;
  std::vector<double> waits;
  SendPace::Clock clock() {
    return [this] { return now; };
  }
  SendPace::Sleep sleep() {
    return [this](double s) {
      waits.push_back(s);
      now += s;
    };
  }
};

class SendPaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(record_.open(folder_.path() + "enviats.txt", &error)) << error;
    // Noon, so that the day has room on both sides whatever the host's time zone.
    time_.now = static_cast<double>(localDayStart(1797768000) + 12 * 3600);
  }
  void sent(double when) {
    SentMessage m;
    m.when = static_cast<long long>(when);
    m.recipient = "c@exemple.cat";
    std::string error;
    ASSERT_TRUE(record_.append(m, &error)) << error;
  }

  testing::TempFolder folder_;
  SentRecord record_;
  FakeTime time_;
};

TEST_F(SendPaceTest, NoLimitsNeverWait) {
  SendPace pace(0, 0, record_, 60, time_.clock(), time_.sleep());
  for (int i = 0; i < 1000; ++i) EXPECT_TRUE(pace.take());
  EXPECT_TRUE(time_.waits.empty());
}

TEST_F(SendPaceTest, AMinutesLimitWaitsForItsOldestTurnCountingWhatWasSentBefore) {
  sent(time_.now - 30);  // an earlier run, half a minute ago
  SendPace pace(3, 0, record_, 60, time_.clock(), time_.sleep());
  EXPECT_TRUE(pace.take());
  EXPECT_TRUE(pace.take());
  EXPECT_TRUE(time_.waits.empty());
  // The fourth in a minute waits until the earlier run's message is a minute old.
  EXPECT_TRUE(pace.take());
  EXPECT_EQ(time_.waits, std::vector<double>{30});
  EXPECT_TRUE(pace.take());
  EXPECT_TRUE(pace.take());
  EXPECT_EQ(time_.waits, (std::vector<double>{30, 30}));
}

TEST_F(SendPaceTest, ADaysLimitCountsTheDaysEarlierRunsAndEndsWithTheDay) {
  const double today = static_cast<double>(localDayStart(static_cast<long long>(time_.now)));
  sent(today - 60);  // yesterday: does not count
  sent(today + 60);
  sent(today + 120);
  SendPace pace(0, 4, record_, 60, time_.clock(), time_.sleep());
  EXPECT_TRUE(pace.take());
  EXPECT_TRUE(pace.take());
  EXPECT_FALSE(pace.take());
  EXPECT_EQ(pace.nextDay(), localNextDayStart(static_cast<long long>(time_.now)));
  time_.now = static_cast<double>(pace.nextDay()) + 1;
  EXPECT_TRUE(pace.take());
  EXPECT_TRUE(time_.waits.empty());
}

}  // namespace
}  // namespace qor
