/*
 * Formats a packed date as text: the digits are unpacked into year, month and day, then written in
 * the letter order held in settings_. Style -1 gives a plain year-month-day text and ignores
 * order, components and language. Styles 0 and 1 give a fixed-width text, with the month as a
 * number or as three letters, and 2 gives a long date whose month names and connectors come from
 * the language tables.
 */
#include "locale/date_format.h"

#include "base/packed_digits.h"
#include "base/text.h"

namespace qor {

namespace {

// The connectors carry their own blanks, so the pieces are appended as they are: "5" + " d'" +
// "abril" + " del " + "2024".
struct DateWords {
  const char* months[12];
  const char* beforeConsonant;  // before a month name
  const char* beforeVowel;      // before a month name beginning with A, E, I, O or U
  const char* beforeLater;      // before a day or year that is not the first component
};

// Code page 850: 0x87 is the c cedilla, 0x8A the e grave.
const DateWords kCatalan = {{"gener", "febrer", "mar\x87", "abril", "maig", "juny", "juliol",
                             "agost", "setembre", "octubre", "novembre", "desembre"},
                            " de ",
                            " d'",
                            " del "};
const DateWords kGalician = {{"janeiro", "fevereiro", "mar\x87o", "abril", "maio", "junho", "julho",
                              "agosto", "setembro", "outubro", "novembro", "dezembro"},
                             " de ",
                             " de ",
                             " do "};
const DateWords kOccitan = {{"g\x8Ar", "hereu\x8Ar", "mar\x87", "abriu", "mai", "junh", "junhsega",
                             "agost", "seteme", "octobre", "noveme", "deseme"},
                            " de ",
                            " d'",
                            " deth "};
const DateWords kSpanish = {{"enero", "febrero", "marzo", "abril", "mayo", "junio", "julio",
                             "agosto", "septiembre", "octubre", "noviembre", "diciembre"},
                            " de ",
                            " de ",
                            " de "};

const DateWords& wordsFor(const std::string& language) {
  if (language == "SPA") return kSpanish;
  if (language == "GLG") return kGalician;
  if (language == "OCI") return kOccitan;
  return kCatalan;
}

// Valid for 0 to 99 only; 7 becomes "07".
std::string twoDigits(int v) {
  return std::string(1, static_cast<char>('0' + v / 10)) + static_cast<char>('0' + v % 10);
}

bool contains(const std::string& s, char c) { return s.find(c) != std::string::npos; }

}  // namespace

std::string DateFormatter::formatDate(const std::string& packedDate, int16_t style,
                                      const std::string& components,
                                      const std::string& language) const {
  // Styles below -1 are taken as -1 and above 2 as 2.
  if (style < -1) style = -1;
  if (style > 2) style = 2;

  std::string digits = unpackDigits(packedDate);
  std::string year = substring(digits, 1, 4);
  // Pads a short or empty year to four digits; the count is an unsigned subtraction, so it relies
  // on the slice having at most four characters.
  year.insert(0, 4 - year.size(), '0');
  int month = static_cast<int>(readNumber(substring(digits, 5, 6)));
  int day = static_cast<int>(readNumber(substring(digits, 7, 8)));

  // Returns before the zero check below, so a date of zeros is still written out here.
  if (style == -1) return year + "-" + twoDigits(month) + "-" + twoDigits(day);

  const DateWords& words = wordsFor(language);
  // A month outside 1-12 has no name.
  std::string monthName;
  if (month >= 1 && month <= 12) monthName = words.months[month - 1];

  const std::string wanted = toUpperAscii(components);
  std::string out;
  // With month and day both zero no component is written: style 2 returns an empty text, styles 0
  // and 1 a run of blanks.
  if (month != 0 || day != 0) {
    for (char letter : settings_.order) {
      // Only the capitals D, M and A name components: a lower-case or blank order letter writes
      // nothing.
      if ((letter != 'D' && letter != 'M' && letter != 'A') || !contains(wanted, letter)) continue;
      std::string part;
      if (letter == 'D') {
        part = std::to_string(day);
      } else if (letter == 'A') {
        part = year;
      } else if (style == 2) {
        part = monthName;
      } else if (style == 1) {
        part = monthName.substr(0, 3);
      } else {
        part = std::to_string(month);
      }
      if (!out.empty()) {
        if (style < 2) {
          out += settings_.separator;
        } else if (letter == 'M') {
          bool vowel = !part.empty() && contains("AEIOUaeiou", part[0]);
          out += vowel ? words.beforeVowel : words.beforeConsonant;
        } else {
          out += words.beforeLater;
        }
      }
      out += part;
    }
  }
  if (style == 2) return out;

  // Room for one-character separators, two digits for the day, four for the year, and two or three
  // characters for the month. "DMA" in style 0 gives 2 + 2 + 4 + 2 = 10, so 5/4/2024 gets two
  // blanks at the end.
  long width = static_cast<long>(components.size()) - 1;
  if (contains(wanted, 'M')) width += style + 2;
  if (contains(wanted, 'A')) width += 4;
  if (contains(wanted, 'D')) width += 2;
  // Empty components make the width -1, which must become 0 before the cast to an unsigned size.
  out.resize(static_cast<size_t>(width < 0 ? 0 : width), ' ');
  return out;
}

}  // namespace qor
