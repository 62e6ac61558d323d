#ifndef QOR_SPOOL_RUN_OUTCOME_H_
#define QOR_SPOOL_RUN_OUTCOME_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qor {

// What one execution of the merge program did, handed to the print program it starts through
// the environment variable kRunOutcomeVariable, so that the print program never prints or mails
// a spool that this execution did not write whole. The value is one line of words key=value:
//   run=letters|labels|none  spool=whole|cut|none  correu=written|failed
//   records=N letters=N labels=N mail=N [languages=RUNS]
// "spool=cut" means a write failed (a full disk, a file-size limit): the spool ends early.
// "spool=none" means this execution wrote no spool (no run, or the spool could not be created).
// "overlong=N first-overlong=R" is written only when N records had a line past its bound (a data
// line of more than 64 KiB, cut there, or a text line whose fields would grow it past 64 KiB, cut
// there); R is the first one's number (2 for the first data record).
// "busy=PID" is written only when another run held the work folder's lock for the whole wait:
// this execution then made no run and wrote nothing; PID is the holder's process (0: unknown).
struct RunOutcome {
  enum class Run { kNone, kLetters, kLabels };
  enum class Spool { kNone, kWhole, kCut };
  Run run = Run::kNone;
  Spool spool = Spool::kNone;
  bool correuWritten = false;
  int64_t records = 0;  // complete data records read
  int64_t letters = 0;  // letter documents printed, copies included
  int64_t labels = 0;   // labels placed, copies and blank leading ones excluded
  int64_t mail = 0;     // letter documents with a mail address
  // The language of each letter document in spool order, one letter each (C, G, O, S, "-" for
  // another code), written as "languages=" with each run of one letter as the letter and its
  // length ("C3S" for CAT, CAT, CAT, SPA). Empty: not told. A mailing whose runs would not fit
  // within kLanguagesLimit bytes (the environment's bound on one variable is 128 KiB) is not
  // told either.
  std::string languages;
  int64_t overlong = 0;       // records with a line past its bound
  int64_t firstOverlong = 0;  // the first of them
  bool busy = false;    // the work folder was another run's for the whole wait
  int64_t busyHolder = 0;  // that run's process, 0 when unknown
};

inline constexpr size_t kLanguagesLimit = 96 * 1024;

// The letter of `languages` for a section code, and the code for a letter ("" for "-").
char documentLanguageLetter(std::string_view code);
std::string documentLanguageCode(char letter);

inline constexpr const char* kRunOutcomeVariable = "QORMERGE_RUN";

std::string formatRunOutcome(const RunOutcome& outcome);
// What the people printing a run with records past their bound are told, and what to do; empty
// when there were none.
std::string overlongWarning(const RunOutcome& outcome);
// Nothing when `text` is not what formatRunOutcome writes (an unknown word is ignored, so that
// a later merge program may say more).
std::optional<RunOutcome> parseRunOutcome(std::string_view text);

}  // namespace qor

#endif  // QOR_SPOOL_RUN_OUTCOME_H_
