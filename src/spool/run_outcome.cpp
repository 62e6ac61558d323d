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
  if (v.empty() || v.size() > 18) return false;
  int64_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  *out = n;
  return true;
}

}  // namespace

std::string formatRunOutcome(const RunOutcome& o) {
  std::string s = std::string("run=") + runName(o.run) + " spool=" + spoolName(o.spool) +
                  " correu=" + (o.correuWritten ? "written" : "failed");
  s += " records=" + std::to_string(o.records);
  s += " letters=" + std::to_string(o.letters);
  s += " labels=" + std::to_string(o.labels);
  s += " mail=" + std::to_string(o.mail);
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
    if (word.empty()) continue;
    const size_t eq = word.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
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
      int64_t* target = key == "records"   ? &o.records
                        : key == "letters" ? &o.letters
                        : key == "labels"  ? &o.labels
                                           : &o.mail;
      if (!parseCount(value, target)) return std::nullopt;
    } else if (key == "busy") {
      if (!parseCount(value, &o.busyHolder)) return std::nullopt;
      o.busy = true;
    }
  }
  if (!sawRun || !sawSpool || !sawCorreu) return std::nullopt;
  return o;
}

}  // namespace qor
