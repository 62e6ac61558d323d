/*
 * Checks that a formatted run outcome reads back with the same values, that the words for a busy
 * folder and overlong records appear when set, that the languages are coded in runs up to a size
 * limit, and that malformed lines are refused.
 */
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
  // Formatting the parsed outcome again compares the written values at once, without an equality
  // operator on RunOutcome.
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
  // back came from a line without the busy word, so its flag must still have the default.
  EXPECT_FALSE(back->busy);

  // Records with a line past its bound are told, and only when there are some.
  RunOutcome overlong = o;
  overlong.overlong = 3;
  overlong.firstOverlong = 17;
  EXPECT_EQ(formatRunOutcome(overlong), text + " overlong=3 first-overlong=17");
  const std::optional<RunOutcome> cut = parseRunOutcome(formatRunOutcome(overlong));
  ASSERT_TRUE(cut.has_value());
  EXPECT_EQ(cut->overlong, 3);
  EXPECT_EQ(cut->firstOverlong, 17);
  EXPECT_EQ(back->overlong, 0);
}

TEST(RunOutcomeTest, TheDocumentsLanguagesGoInRunsAndOnlyWhenTheyFit) {
  RunOutcome o;
  o.run = RunOutcome::Run::kLetters;
  o.spool = RunOutcome::Spool::kWhole;
  o.correuWritten = true;
  // The runs are 3, 1, 1, 1, 12 and 1 long: this covers a two-digit length and a letter that comes
  // back later as a run of its own.
  o.languages = "CCCSG-" + std::string(12, 'O') + "C";
  const std::string text = formatRunOutcome(o);
  EXPECT_EQ(text.substr(text.find(" languages=")), " languages=C3SG-O12C");
  ASSERT_TRUE(parseRunOutcome(text).has_value());
  EXPECT_EQ(parseRunOutcome(text)->languages, o.languages);
  // "-" goes through the empty code, which maps back to "-".
  for (char c : std::string("CGOS-")) {
    EXPECT_EQ(documentLanguageLetter(documentLanguageCode(c)), c);
  }
  EXPECT_EQ(documentLanguageLetter("XYZ"), '-');
  // Alternating languages of a very large mailing would pass the environment's bound: not told.
  std::string many;
  // Neighbours differ, so each letter is coded as one byte and the text ends up one byte past the
  // limit.
  for (size_t i = 0; i < kLanguagesLimit + 1; ++i) many += i % 2 ? 'C' : 'S';
  o.languages = many;
  EXPECT_EQ(formatRunOutcome(o).find("languages="), std::string::npos);
}

TEST(RunOutcomeTest, RefusesWhatItDoesNotWrite) {
  // The cases cover missing required words, unknown values, a letter outside the set, a run of
  // zero, a signed count and a word without "=".
  for (const char* bad : {"", "run=letters", "run=x spool=whole correu=written",
                          "run=letters spool=whole correu=written languages=C3X",
                          "run=letters spool=whole correu=written languages=C0",
                          "run=labels spool=whole correu=written records=-1",
                          "run=labels spool=whole correu=maybe", "garbage"}) {
    EXPECT_FALSE(parseRunOutcome(bad).has_value()) << bad;
  }
  EXPECT_TRUE(parseRunOutcome("run=none spool=none correu=failed later=word").has_value());
}

}  // namespace
}  // namespace qor
