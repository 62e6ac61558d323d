/*
 * Cuts, trims, recases and compares byte strings, and turns decimal text into doubles and 16-bit
 * integers. numberSpan alone decides where a number starts and ends; numberEnd and readNumber both
 * go through it, so their ends cannot differ. No state is kept between calls.
 */
#include "base/text.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace qor {

std::string substring(std::string_view s, long from, long to) {
  // Testing `from` < 1 first keeps a negative value from becoming a huge size_t; past this line
  // `to` is at least 1 too.
  if (from < 1 || static_cast<size_t>(from) > s.size() || to < from) return std::string();
  size_t end = std::min(static_cast<size_t>(to), s.size());
  return std::string(s.substr(static_cast<size_t>(from - 1), end - static_cast<size_t>(from - 1)));
}

std::string trimLeftBlanks(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return std::string(s.substr(i));
}

std::string trimRightBlanks(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return std::string(s.substr(0, n));
}

std::string trimBlanks(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  // Stopping at i makes a text of blanks alone end with n == i, so n - i cannot wrap round.
  size_t n = s.size();
  while (n > i && s[n - 1] == ' ') --n;
  return std::string(s.substr(i, n - i));
}

std::string toUpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

std::string toLowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (toUpperAscii(static_cast<unsigned char>(a[i])) !=
        toUpperAscii(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

namespace {

// The number readNumber reads from `start` on: where it starts, after the blanks, and where it
// ends; no digit at all gives an empty number.
std::pair<size_t, size_t> numberSpan(std::string_view s, size_t start) {
  size_t i = start;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
  const size_t numberStart = i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    ++i;
    ++digits;
  }
  // A point counts only with a digit behind it: "5." ends at 1, "-.5" at 3.
  if (i + 1 < s.size() && s[i] == '.' && s[i + 1] >= '0' && s[i + 1] <= '9') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      ++i;
      ++digits;
    }
  }
  // Without digits a sign is given back: "-" yields {0, 0}.
  return {numberStart, digits == 0 ? numberStart : i};
}

}  // namespace

size_t numberEnd(std::string_view s, size_t start) { return numberSpan(s, start).second; }

double readNumber(std::string_view s, size_t start, size_t* end) {
  const auto [from, to] = numberSpan(s, start);
  if (end != nullptr) *end = to;
  if (to == from) return 0.0;
  // strtod needs a terminated string and would take exponents itself; handed only the span, "3e5"
  // stays 3.
  const std::string text(s.substr(from, to - from));
  double v = std::strtod(text.c_str(), nullptr);
  return std::isfinite(v) ? v : (text[0] == '-' ? -HUGE_VAL : HUGE_VAL);
}

int16_t roundToInt16(double value) {
  // NaN fails both comparisons below and would reach the cast, which is undefined for it.
  if (std::isnan(value)) return 0;
  double r = std::nearbyint(value);  // the default rounding mode: halves to even
  // Clamping follows rounding, so 32767.5, rounded to 32768, is still caught before the cast.
  if (r > 32767.0) return 32767;
  if (r < -32768.0) return -32768;
  return static_cast<int16_t>(r);
}

}  // namespace qor
