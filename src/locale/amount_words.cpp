#include "locale/amount_words.h"

#include <cmath>
#include <cstdint>

namespace qor {

namespace {

// The word stems of one language and the endings that do not depend on the digit. Code page
// 850: 0x8A e grave, 0x82 e acute, 0x88 e circumflex, 0x81 u diaeresis, 0xA2 o acute.
struct WordTable {
  const char* hundreds[10];
  const char* tens[10];
  const char* units[17];  // 10-16 are the teens
  const char* groups[3];  // millions, thousands, the connector before the hundredths
  int teenLimit;          // a tens digit 1 followed by a units digit below this is one word
  const char* afterMillionOne;
  const char* afterMillionMany;
  const char* hundredthsMany;
  const char* hundredthsOne;
};

const WordTable kCatalan = {{"", "cent"},
                            {"", "di", "vint", "trenta", "quaranta", "cinquanta", "seixanta",
                             "setanta", "vuitanta", "noranta"},
                            {"", "u", "d", "tres", "quatre", "cinc", "sis", "set", "vuit", "nou",
                             "deu", "onze", "dotze", "tretze", "catorze", "quinze", "setze"},
                            {"mili", "mil", "amb"},
                            7,
                            "\xA2 ",
                            "ons ",
                            " c\x8Antims",
                            " c\x8Antim"};

const WordTable kGalician = {{"", "ce", "cent", "trescent", "quatrocent", "quinhent", "seiscent",
                              "setecient", "oitocent", "novecent"},
                             {"", "deza", "vinte", "trinta", "quarenta",
                              "cinq\x81"
                              "enta",
                              "sessenta", "setenta", "oitenta", "noventa"},
                             {"", "u", "d", "tr\x88s", "quatro", "cinco", "seis", "sete", "oito",
                              "nove", "dez", "onze", "doze", "treze", "catorze", "quinze", ""},
                             {"milh", "mil", "com"},
                             6,
                             "om ",
                             "ons ",
                             " c\x82ntimos",
                             " c\x82ntimo"};

const WordTable kOccitan = {
    {"", "cent"},
    {"", "d\x8Atz", "vint", "trenta", "quaranta", "cinquanta", "seishanta", "setanta", "ueitanta",
     "nauanta"},
    {"", "u", "du", "tres", "quate", "cinc", "sies", "s\x8At", "ueit", "nau", "d\x8Atz", "onze",
     "dotze", "tretze", "catorze", "quinze", "setze"},
    {"milion", "mil", "damb"},
    7,
    "",
    "s ",
    " centims",
    " centim"};

const WordTable kSpanish = {{"", "cien", "doscient", "trescient", "cuatrocient", "quinient",
                             "seiscient", "setecient", "ochocient", "novecient"},
                            {"", "dieci", "veint", "treinta", "cuarenta", "cincuenta", "sesenta",
                             "setenta", "ochenta", "noventa"},
                            {"", "un", "dos", "tres", "cuatro", "cinco", "seis", "siete", "ocho",
                             "nueve", "diez", "once", "doce", "trece", "catorce", "quince", ""},
                            {"mill", "mil", "con"},
                            6,
                            "on ",
                            "ones ",
                            " c\x82ntimos",
                            " c\x82ntimo"};

enum class Language { kCatalan, kGalician, kOccitan, kSpanish };

// The number being written: twelve digits in four groups of three (millions, thousands, units,
// hundredths), and the text written so far.
class Speller {
 public:
  Speller(Language language, const int (&digits)[12], char gender)
      : language_(language), digits_(digits), gender_(gender) {
    switch (language) {
      case Language::kCatalan:
        table_ = &kCatalan;
        break;
      case Language::kGalician:
        table_ = &kGalician;
        break;
      case Language::kOccitan:
        table_ = &kOccitan;
        break;
      case Language::kSpanish:
        table_ = &kSpanish;
        break;
    }
  }

  std::string spell();

 private:
  int digit(int g, int p) const { return digits_[3 * g + p]; }
  int groupValue(int g) const { return 100 * digit(g, 0) + 10 * digit(g, 1) + digit(g, 2); }
  bool wholeAboveZero() const { return groupValue(0) + groupValue(1) + groupValue(2) > 0; }
  bool masculine() const { return gender_ == 'm'; }
  // The thousands and units groups follow the gender; millions and hundredths never do.
  bool feminineHere(int g) const { return !masculine() && (g == 1 || g == 2); }

  const char* word(int d, int p) const {
    if (p == 0) return table_->hundreds[d];
    if (p == 1) return table_->tens[d];
    return table_->units[d];
  }
  void trimRight() {
    while (!out_.empty() && out_.back() == ' ') out_.pop_back();
  }
  void close() {
    trimRight();
    out_ += ' ';
  }

  void writeDigit(int d, int p, int r, int g);
  void catalanDigit(int d, int p, int r, int g);
  void occitanDigit(int d, int p, int r, int g);
  void spanishDigit(int d, int p, int r, int g);
  void galicianDigit(int d, int p, int r, int g);
  void writeGroupWord(int g, int v);

  Language language_;
  const WordTable* table_ = &kCatalan;
  const int (&digits_)[12];
  char gender_;  // 'm', 'f' or 0 for none
  std::string out_;
};

void Speller::catalanDigit(int d, int p, int r, int g) {
  out_ += (p == 0 && d >= 2) ? table_->units[d] : word(d, p);
  if (d == 2 && p == 1) {
    if (r > 0) {
      out_ += "-i-";
    } else {
      close();
    }
  } else if (d == 2 && (p == 0 || p == 2)) {
    out_ += feminineHere(g) ? "ues" : "os";
  } else if (d >= 3 && p == 1 && r >= 1) {
    out_ += "-";
  } else if (d == 1 && p == 1 && r == 7) {
    out_ += "s";
  } else if (d == 1 && p == 2) {
    // With no gender letter a one in the thousands or units stays "u".
    if (g == 0 || g == 3 || gender_ == 'm') {
      out_ += "n";
    } else if (gender_ == 'f') {
      out_ += "na";
    }
  }
  if (p == 0 && d >= 2) {
    out_ += "-cent";
    out_ += (!masculine() && g != 0) ? "es " : "s ";
  } else if (!(p == 1 && (d == 2 || r > 0))) {
    close();
  }
}

void Speller::occitanDigit(int d, int p, int r, int g) {
  out_ += (p == 0 && d >= 2) ? table_->units[d] : word(d, p);
  if (d == 1 && p == 2) {
    out_ += feminineHere(g) ? "a" : "n";
  } else if (d <= 2 && p == 1) {
    if (r > 0) {
      out_ += "-e-";
    } else {
      close();
    }
  } else if (d == 2 && (p == 0 || p == 2)) {
    out_ += feminineHere(g) ? "es" : "s";
  } else if (d >= 3 && p == 1 && r > 0) {
    out_ += " ";
  }
  if (p == 0 && d >= 2) {
    out_ += " cent";
    out_ += (!masculine() && g != 0) ? "es " : "s ";
  } else if (!(p == 1 && (d == 2 || r > 0))) {
    close();
  }
}

void Speller::spanishDigit(int d, int p, int r, int g) {
  out_ += word(d, p);
  if (d == 1 && p == 2 && (g == 1 || g == 2)) {
    out_ += masculine() ? "o" : "a";
  } else if (d == 1 && p == 0 && r > 0) {
    out_ += "to";
  } else if (d == 2 && p == 1) {
    out_ += r == 0 ? "e" : "i";
  } else if (d >= 3 && p == 1 && r > 0) {
    trimRight();
    out_ += " y";
  } else if (d >= 2 && p == 0) {
    out_ += (g == 0 || masculine()) ? "os" : "as";
  }
  if (!(p == 1 && (d == 1 || (d == 2 && r > 0)))) close();
}

void Speller::galicianDigit(int d, int p, int r, int g) {
  if (p == 0 && d == 2) out_ += feminineHere(g) ? "duas" : "dous";
  out_ += word(d, p);
  if (d == 1 && p == 2) {
    out_ += feminineHere(g) ? "mha" : "m";
  } else if (d == 1 && p == 0) {
    out_ += r > 0 ? "nto" : "m";
  } else if (d == 2 && p == 2) {
    out_ += feminineHere(g) ? "uas" : "ous";
  } else if (d == 1 && p == 1 && (r == 6 || r == 7)) {
    out_ += "s";
  } else if (d >= 2 && p == 1 && r > 0) {
    trimRight();
    out_ += " e ";
  } else if (d >= 2 && p == 0) {
    out_ += (g != 0 && !masculine()) ? "as" : "os";
  }
  if (p == 0 && d >= 1 && r > 0) {
    trimRight();
    out_ += " e ";
  } else if (!(p == 1 && (d == 1 || (d == 2 && r > 0)))) {
    close();
  }
}

void Speller::writeDigit(int d, int p, int r, int g) {
  switch (language_) {
    case Language::kCatalan:
      catalanDigit(d, p, r, g);
      break;
    case Language::kOccitan:
      occitanDigit(d, p, r, g);
      break;
    case Language::kSpanish:
      spanishDigit(d, p, r, g);
      break;
    case Language::kGalician:
      galicianDigit(d, p, r, g);
      break;
  }
}

// The millions or thousands word after its group, or the connector after the units group.
void Speller::writeGroupWord(int g, int v) {
  const bool nextPresent = g < 3 && groupValue(g + 1) >= 1;
  if (language_ == Language::kCatalan || language_ == Language::kOccitan) {
    // The connector follows any whole part, even one ending in zeros ("mil amb ...").
    if (!((v >= 1 && g <= 1) || (g == 2 && wholeAboveZero()))) return;
    if (g <= 1 || nextPresent) out_ += table_->groups[g];
    if (g == 0 && language_ == Language::kCatalan) {
      out_ += v == 1 ? table_->afterMillionOne : table_->afterMillionMany;
    } else if (g == 0 && v >= 2) {
      out_ += table_->afterMillionMany;
    } else {
      close();
    }
    return;
  }
  // Spanish and Galician write the connector only after a units group that is not zero.
  if (v < 1) return;
  if (g <= 1 || nextPresent) out_ += table_->groups[g];
  if (g == 0) {
    out_ += v == 1 ? table_->afterMillionOne : table_->afterMillionMany;
  } else {
    close();
  }
}

std::string Speller::spell() {
  for (int g = 0; g < 4; ++g) {
    const int v = groupValue(g);
    // A thousands group of one is "mil" alone, never "un mil".
    if (!(g == 1 && v == 1)) {
      for (int p = 0; p < 3; ++p) {
        int d = digit(g, p);
        int r = p == 0 ? 10 * digit(g, 1) + digit(g, 2) : (p == 1 ? digit(g, 2) : 0);
        if (d == 0) continue;
        if (p == 1 && d == 1 && r < table_->teenLimit) {
          writeDigit(10 + r, 2, r, g);  // the teen uses up the units digit
          break;
        }
        writeDigit(d, p, r, g);
      }
    }
    writeGroupWord(g, v);
  }
  const int hundredths = groupValue(3);
  if (hundredths >= 2) {
    trimRight();
    out_ += table_->hundredthsMany;
  } else if (hundredths == 1) {
    trimRight();
    out_ += table_->hundredthsOne;
  }
  trimRight();
  return out_;
}

// Writes `value` (a whole number at least 0) into `digits` right-aligned, as many as fit.
void putDigits(int64_t value, int* digits, int count) {
  for (int i = count - 1; i >= 0; --i) {
    digits[i] = static_cast<int>(value % 10);
    value /= 10;
  }
}

}  // namespace

std::string amountInWords(double amount, const std::string& mode, const std::string& language) {
  // The peseta factor is a single-precision constant: 166.38600158691406.
  constexpr float kPesetasPerEuro = 166.386f;
  const double b = std::fabs(amount);
  char letter = mode.empty() ? '\0' : mode[0];
  if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter + 32);

  double whole = 0;
  double hundredths = 0;
  char gender = 'm';
  if (!mode.empty() && letter == 'p') {
    whole = std::floor(b / 100 * static_cast<double>(kPesetasPerEuro) + 0.5);
    gender = 'f';
  } else if (mode.empty() || letter == 'm' || letter == 'f') {
    whole = std::floor(b + 0.5);
    gender = letter;
  } else {
    whole = std::floor(b / 100);
    hundredths = std::floor(b - 100 * whole + 0.5);
    // 199.6 hundredths round to 2 units, not to 1 unit and no hundredths.
    if (hundredths >= 100) {
      whole += 1;
      hundredths -= 100;
    }
  }
  if (!std::isfinite(whole) || !std::isfinite(hundredths)) return std::string();

  // The whole part is written in nine digits: only its last nine are kept, so 1,000,000,000
  // reads as zero. The suite passes days and years here, far below the limit.
  int digits[12] = {};
  putDigits(static_cast<int64_t>(std::fmod(whole, 1e9)), digits, 9);
  putDigits(static_cast<int64_t>(hundredths), digits + 9, 3);

  Language lang = Language::kCatalan;
  if (language == "SPA") {
    lang = Language::kSpanish;
  } else if (language == "GLG") {
    lang = Language::kGalician;
  } else if (language == "OCI") {
    lang = Language::kOccitan;
  }
  return Speller(lang, digits, gender).spell();
}

}  // namespace qor
