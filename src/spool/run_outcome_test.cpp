#include "spool/run_outcome.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

TEST(RunOutcomeTest, WhatIsFormattedParsesBack) {
  RunOutcome o;
  o.run = RunOutcome::Run::kLetters;
  o.spool = RunOutcome::Spool::kCut;
  o.correuWritten = true;
  o.records = 24;
  o.letters = 48;
  o.mail = 5;
  const std::string text = formatRunOutcome(o);
  EXPECT_EQ(text, "run=letters spool=cut correu=written records=24 letters=48 labels=0 mail=5");
  const std::optional<RunOutcome> back = parseRunOutcome(text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(formatRunOutcome(*back), text);

  // A run that had no work folder says who held it, and only then.
  RunOutcome busy;
  busy.busy = true;
  busy.busyHolder = 4321;
  EXPECT_EQ(formatRunOutcome(busy),
            "run=none spool=none correu=failed records=0 letters=0 labels=0 mail=0 busy=4321");
  const std::optional<RunOutcome> told = parseRunOutcome(formatRunOutcome(busy));
  ASSERT_TRUE(told.has_value());
  EXPECT_TRUE(told->busy);
  EXPECT_EQ(told->busyHolder, 4321);
  EXPECT_FALSE(back->busy);
}

TEST(RunOutcomeTest, RefusesWhatItDoesNotWrite) {
  for (const char* bad : {"", "run=letters", "run=x spool=whole correu=written",
                          "run=labels spool=whole correu=written records=-1",
                          "run=labels spool=whole correu=maybe", "garbage"}) {
    EXPECT_FALSE(parseRunOutcome(bad).has_value()) << bad;
  }
  EXPECT_TRUE(parseRunOutcome("run=none spool=none correu=failed later=word").has_value());
}

}  // namespace
}  // namespace qor
