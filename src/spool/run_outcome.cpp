/*
 * Turns the outcome of a run into one line of key=value words, reads such a line back, and words
 * the warning about overlong records. encodedLanguages and decodeLanguages are two halves of one
 * coding, so they must change together. Parsing fills a fresh outcome word by word and gives
 * nothing as soon as a word lacks "=" or a known key has a bad value. Counts may be missing and
 * keep their defaults, but run, spool and correu must appear.
 */
#include "spool/run_outcome.h"

namespace qor {
namespace {

const char* runName(RunOutcome::Run run) {
  switch (run) {
    case RunOutcome::Run::kLetters:
      return "letters";
    case RunOutcome::Run::kLabels:
      return "labels";
    default:
      return "none";
  }
}

const char* spoolName(RunOutcome::Spool spool) {
  switch (spool) {
    case RunOutcome::Spool::kWhole:
      return "whole";
    case RunOutcome::Spool::kCut:
      return "cut";
    default:
      return "none";
  }
}

bool parseCount(std::string_view v, int64_t* out) {
  // At most 18 digits keeps n below 10^18, so the int64_t cannot overflow and the loop needs no
  // check. A sign is refused as a non-digit.
  if (v.empty() || v.size() > 18) return false;
  int64_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  *out = n;
  return true;
}

std::string encodedLanguages(const std::string& languages) {
  std::string out;
  // Each pass takes one whole run: "CCCS" adds "C3" and then "S", a run of one having no digits.
  for (size_t i = 0; i < languages.size();) {
    size_t run = 1;
    while (i + run < languages.size() && languages[i + run] == languages[i]) ++run;
    out += languages[i];
    if (run > 1) out += std::to_string(run);
    // Tested after each run, so the work stops soon after the limit is passed. The empty result
    // makes formatRunOutcome leave the word out.
    if (out.size() > kLanguagesLimit) return "";
    i += run;
  }
  return out;
}

bool decodeLanguages(std::string_view text, std::string* languages) {
  languages->clear();
  size_t i = 0;
  while (i < text.size()) {
    const char letter = text[i++];
    if (letter != 'C' && letter != 'G' && letter != 'O' && letter != 'S' && letter != '-') {
      return false;
    }
    size_t digits = 0;
    int64_t run = 0;
    // Nine digits at most are taken; a tenth is left for the next pass, which refuses it because
    // it is not a language letter.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 9) {
      run = run * 10 + (text[i++] - '0');
      ++digits;
    }
    if (digits == 0) run = 1;
    // Tested before the append, so a short text such as "C999999999" cannot ask for a huge string:
    // the total may reach 16 * 96 * 1024 = 1572864 letters. A run of 0, as in "C0", is refused
    // too.
    if (run < 1 || languages->size() + run > 16 * kLanguagesLimit) return false;
    languages->append(static_cast<size_t>(run), letter);
  }
  return true;
}

}  // namespace

char documentLanguageLetter(std::string_view code) {
  if (code == "CAT") return 'C';
  if (code == "GLG") return 'G';
  if (code == "OCI") return 'O';
  if (code == "SPA") return 'S';
  return '-';
}

std::string documentLanguageCode(char letter) {
  switch (letter) {
    case 'C':
      return "CAT";
    case 'G':
      return "GLG";
    case 'O':
      return "OCI";
    case 'S':
      return "SPA";
    default:
      return "";
  }
}

std::string formatRunOutcome(const RunOutcome& o) {
  std::string s = std::string("run=") + runName(o.run) + " spool=" + spoolName(o.spool) +
                  " correu=" + (o.correuWritten ? "written" : "failed");
  s += " records=" + std::to_string(o.records);
  s += " letters=" + std::to_string(o.letters);
  s += " labels=" + std::to_string(o.labels);
  s += " mail=" + std::to_string(o.mail);
  const std::string languages = encodedLanguages(o.languages);
  // With the word left out, the reader keeps an empty string, so it cannot tell a mailing without
  // letters from one whose runs did not fit.
  if (!languages.empty()) s += " languages=" + languages;
  if (o.overlong > 0) {
    s += " overlong=" + std::to_string(o.overlong) +
         " first-overlong=" + std::to_string(o.firstOverlong);
  }
  // The word is written even for holder 0, because its presence alone sets busy when the line is
  // read back.
  if (o.busy) s += " busy=" + std::to_string(o.busyHolder);
  return s;
}

std::optional<RunOutcome> parseRunOutcome(std::string_view text) {
  RunOutcome o;
  bool sawRun = false, sawSpool = false, sawCorreu = false;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    size_t end = text.find(' ', i);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(i, end - i);
    i = end;
    // Blanks at the end of the text leave an empty word here, with i already at the end, so the
    // loop stops.
    if (word.empty()) continue;
    const size_t eq = word.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    // The first "=" splits the word; a later one stays in the value.
    const std::string_view key = word.substr(0, eq), value = word.substr(eq + 1);
    if (key == "run") {
      if (value == "letters")
        o.run = RunOutcome::Run::kLetters;
      else if (value == "labels")
        o.run = RunOutcome::Run::kLabels;
      else if (value == "none")
        o.run = RunOutcome::Run::kNone;
      else
        return std::nullopt;
      sawRun = true;
    } else if (key == "spool") {
      if (value == "whole")
        o.spool = RunOutcome::Spool::kWhole;
      else if (value == "cut")
        o.spool = RunOutcome::Spool::kCut;
      else if (value == "none")
        o.spool = RunOutcome::Spool::kNone;
      else
        return std::nullopt;
      sawSpool = true;
    } else if (key == "correu") {
      if (value != "written" && value != "failed") return std::nullopt;
      o.correuWritten = value == "written";
      sawCorreu = true;
    } else if (key == "records" || key == "letters" || key == "labels" || key == "mail") {
      // A key given twice is no error: the later count replaces the earlier one. The languages
      // behave alike, since decodeLanguages clears its target first.
      int64_t* target = key == "records"   ? &o.records
                        : key == "letters" ? &o.letters
                        : key == "labels"  ? &o.labels
                                           : &o.mail;
      if (!parseCount(value, target)) return std::nullopt;
    } else if (key == "languages") {
      if (!decodeLanguages(value, &o.languages)) return std::nullopt;
    } else if (key == "overlong" || key == "first-overlong") {
      if (!parseCount(value, key == "overlong" ? &o.overlong : &o.firstOverlong)) {
        return std::nullopt;
      }
    } else if (key == "busy") {
      if (!parseCount(value, &o.busyHolder)) return std::nullopt;
      o.busy = true;
    }
  }
  // An empty text skips the loop and is refused here.
  if (!sawRun || !sawSpool || !sawCorreu) return std::nullopt;
  return o;
}

std::string overlongWarning(const RunOutcome& o) {
  if (o.overlong <= 0) return std::string();
  // The first record is named by its number, so it is taken off the count: overlong 3 and
  // firstOverlong 17 give "record 17 (and 2 more)".
  const int64_t more = o.overlong - 1;
  return "record " + std::to_string(o.firstOverlong) +
         (more > 0 ? " (and " + std::to_string(more) + " more)" : std::string()) +
         " of the data source had a line of more than 64 KiB, which the merge program cut "
         "there: what followed is missing from its " +
         (o.run == RunOutcome::Run::kLabels ? "labels" : "letters") +
         "; run qorcheck to see which records, shorten their values, and run the mailing "
         "again";
}

}  // namespace qor
