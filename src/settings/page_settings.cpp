/*
 * Reads page layouts and label sheets from profile sections, checking values before they replace a
 * default. A SectionReader looks up one key at a time and appends what it finds wrong to the
 * caller's problem list; parseDecimal and parsePaper convert the text and write their outputs only
 * on success. readPageSetup returns a setup whatever happens, with defaults in the gaps, while
 * readLabelStock hands over a stock only when reading it added no problem.
 */
#include "settings/page_settings.h"

#include <charconv>
#include <cmath>

#include "base/text.h"
#include "settings/profile_file.h"

namespace qor {
namespace {

// What a setting may hold: a length that keeps a sheet's worth of grid on the paper, a pitch a
// printer can print.
constexpr double kLongestPaper = 1000;  // mm
constexpr double kMostPerInch = 60;

// One section's keys, read with the lines they stand on so that a problem points at its line.
class SectionReader {
 public:
  SectionReader(const std::string& file, std::string section,
                std::vector<SettingProblem>* problems)
      : file_(file), section_(std::move(section)), problems_(problems) {}

  // The value of `key`, or nullptr when the key is missing or empty.
  const ProfileValuePlace* find(const char* key) {
    // Each lookup overwrites place_, so a pointer returned earlier then shows the new key's value;
    // use or copy it before the next find.
    place_ = locateProfileValue(file_, section_, key);
    place_.value = trimBlanks(place_.value);
    if (place_.keyLine != 0 && place_.value.empty()) {
      problem(key, "is empty", "give it a value or remove the line");
    }
    return place_.keyLine != 0 && !place_.value.empty() ? &place_ : nullptr;
  }

  // A number between `least` (excluded when `open`) and `most`; false, reported, otherwise.
  bool number(const char* key, double least, bool open, double most, const char* what,
              double* value) {
    const ProfileValuePlace* place = find(key);
    if (place == nullptr) return false;
    double n = 0;
    // With open set, the lower limit itself is refused: CPI=0 fails because least is 0, while
    // MargeEsq=0 passes. A failure leaves *value as the caller set it.
    if (!parseDecimal(place->value, &n) || n < least || (open && n == least) || n > most) {
      problem(key, "\"" + place->value + "\" is not " + what, "");
      return false;
    }
    *value = n;
    return true;
  }

  // Two numbers separated by blanks, each within [least, most].
  bool pair(const char* key, double least, double most, double* first, double* second) {
    const ProfileValuePlace* place = find(key);
    if (place == nullptr) return false;
    const std::string& text = place->value;
    const size_t gap = text.find_first_of(" \t");
    // For "0,5  -1,5" gap is 3 and next is 5. Without a blank both are npos.
    const size_t next = gap == std::string::npos ? gap : text.find_first_not_of(" \t", gap);
    double a = 0, b = 0;
    if (next == std::string::npos) {
      // A ';' starts a comment in the suite's profiles, so "10;12" reads as "10".
      problem(key, "\"" + text + "\" is one number where two are wanted",
              "write both, separated by a blank, e.g. " + std::string(key) + "=10 12 (a ';' "
              "starts a comment and hides what follows it)");
      return false;
    }
    // Whatever follows the gap is parsed as one number, so a third number makes the pair fail.
    // Both are checked before either is stored, which keeps the caller's two values from mixing
    // old and new.
    if (!parseDecimal(text.substr(0, gap), &a) || !parseDecimal(text.substr(next), &b) ||
        a < least || b < least || a > most || b > most) {
      problem(key, "\"" + text + "\" is not two lengths in mm" +
                       (least < 0 ? "" : " from the paper's edges"),
              "write e.g. " + std::string(key) + "=10 12");
      return false;
    }
    *first = a;
    *second = b;
    return true;
  }

  // The line reported is that of the last key looked up, so call this before the next find.
  void problem(const char* key, const std::string& what, const std::string& todo) {
    problems_->push_back({place_.keyLine, "[" + section_ + "] " + key + " " + what +
                                              (todo.empty() ? "" : ": " + todo)});
  }

  // Answers from the last find, so at least one lookup must come first; the key itself may be
  // absent.
  bool sectionFound() const { return place_.sectionLine != 0; }

 private:
  const std::string& file_;
  const std::string section_;
  std::vector<SettingProblem>* problems_;
  ProfileValuePlace place_;
};

}  // namespace

bool parseDecimal(const std::string& text, double* value) {
  std::string s = trimBlanks(text);
  for (char& c : s) {
    if (c == ',') c = '.';
  }
  // std::from_chars accepts a minus but no plus, so a plus is skipped here. The next check then
  // refuses a lone plus and "+-1", which would otherwise read as -1.
  size_t start = !s.empty() && s[0] == '+' ? 1 : 0;
  if (start == s.size() || (start == 1 && s[start] == '-')) return false;
  double n = 0;
  auto [end, error] = std::from_chars(s.data() + start, s.data() + s.size(), n,
                                      std::chars_format::fixed);
  // The whole text must be consumed: "1e3" stops at the e because the fixed format takes no
  // exponent, and "1,5mm" stops at the first m. isfinite turns away inf and nan, which from_chars
  // accepts.
  if (error != std::errc() || end != s.data() + s.size() || !std::isfinite(n)) return false;
  *value = n;
  return true;
}

bool parsePaper(const std::string& text, double* width, double* height) {
  const std::string name = trimBlanks(text);
  struct Named {
    const char* name;
    double width, height;
  };
  static constexpr Named kNamed[] = {
      {"A4", 210, 297}, {"Letter", 215.9, 279.4}, {"Legal", 215.9, 355.6}};
  for (const Named& paper : kNamed) {
    if (equalsIgnoreAsciiCase(name, paper.name)) {
      *width = paper.width;
      *height = paper.height;
      return true;
    }
  }
  // Splits at the first x: "241,3 X 279,4" gives 241.3 and 279.4, as parseDecimal trims the
  // blanks. Sides under 50 or over 1000 mm are refused.
  const size_t x = name.find_first_of("xX");
  double w = 0, h = 0;
  if (x == std::string::npos || !parseDecimal(name.substr(0, x), &w) ||
      !parseDecimal(name.substr(x + 1), &h) || w < 50 || h < 50 || w > kLongestPaper ||
      h > kLongestPaper) {
    return false;
  }
  *width = w;
  *height = h;
  return true;
}

PageSetup readPageSetup(const std::string& profileFile, const std::string& device,
                        std::vector<SettingProblem>* problems) {
  PageSetup setup;
  SectionReader section(profileFile, "Pagina " + trimBlanks(device), problems);
  if (const ProfileValuePlace* paper = section.find("Paper")) {
    // On failure width and height stay at their defaults, and paper is then left alone too, so the
    // name matches the size.
    if (parsePaper(paper->value, &setup.paperWidth, &setup.paperHeight)) {
      setup.paper = paper->value;
    } else {
      section.problem("Paper", "\"" + paper->value + "\" is no paper",
                      "write A4, Letter, Legal or the width x height in mm, e.g. 210x297");
    }
  }
  section.number("CPI", 0, true, kMostPerInch, "a number of characters per inch", &setup.cpi);
  section.number("LPI", 0, true, kMostPerInch, "a number of lines per inch", &setup.lpi);
  section.pair("Origen", 0, kLongestPaper, &setup.originX, &setup.originY);
  section.pair("Desplacament", -kLongestPaper, kLongestPaper, &setup.offsetX, &setup.offsetY);
  if (const ProfileValuePlace* stock = section.find("Etiquetes")) setup.stock = stock->value;
  return setup;
}

bool readLabelStock(const std::string& profileFile, const std::string& name, LabelStock* stock,
                    std::vector<SettingProblem>* problems) {
  SectionReader section(profileFile, "Etiquetes " + trimBlanks(name), problems);
  // The list may already hold problems from other reads; only growth beyond this count rejects the
  // stock.
  const size_t before = problems->size();
  LabelStock s;
  s.name = trimBlanks(name);
  if (const ProfileValuePlace* paper = section.find("Paper")) {
    if (parsePaper(paper->value, &s.paperWidth, &s.paperHeight)) {
      s.paper = paper->value;
    } else {
      section.problem("Paper", "\"" + paper->value + "\" is no paper",
                      "write A4, Letter, Legal or the width x height in mm, e.g. 210x297");
    }
  }
  // Has to follow the Paper lookup, which is what tells whether the section exists. A missing
  // section returns false without a problem, so the caller can tell it from a faulty one.
  if (!section.sectionFound()) return false;
  double columns = 0, rows = 0;
  struct Key {
    const char* key;
    double least;
    bool open;
    double* value;
    const char* what;
  };
  const Key keys[] = {
      {"Columnes", 1, false, &columns, "a number of labels across"},
      {"Files", 1, false, &rows, "a number of labels down"},
      {"Ample", 0, true, &s.width, "a label width in mm"},
      {"Alt", 0, true, &s.height, "a label height in mm"},
      {"MargeEsq", 0, false, &s.left, "a left margin in mm"},
      {"MargeSup", 0, false, &s.top, "a top margin in mm"},
      {"PasH", 0, false, &s.pitchX, "a horizontal pitch in mm"},
      {"PasV", 0, false, &s.pitchY, "a vertical pitch in mm"},
      {"Farciment", 0, false, &s.padding, "a padding in mm"},
  };
  for (const Key& key : keys) {
    section.number(key.key, key.least, key.open, kLongestPaper, key.what, key.value);
  }
  for (double count : {columns, rows}) {
    // The range check lets 2.5 through, which the cast below would cut to 2.
    if (count != std::floor(count)) {
      problems->push_back({0, "[Etiquetes " + s.name + "] Columnes and Files count whole labels"});
      break;
    }
  }
  s.columns = static_cast<int>(columns);
  s.rows = static_cast<int>(rows);
  // A single column or row needs no pitch: its label's own size serves.
  if (s.pitchX == 0) s.pitchX = s.width;
  if (s.pitchY == 0) s.pitchY = s.height;
  // A count or size still at 0 was absent or refused above, so a refused key can add this message
  // to its own.
  if (s.columns == 0 || s.rows == 0 || s.width == 0 || s.height == 0) {
    problems->push_back({0, "[Etiquetes " + s.name +
                                "] needs Columnes, Files, Ample and Alt: give them as the "
                                "label maker publishes them"});
  }
  if (problems->size() != before) return false;
  *stock = s;
  return true;
}

}  // namespace qor
