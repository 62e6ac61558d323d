/*
 * Checks amountInWords in two ways. The first tests hold hand-written tables in which a row gives
 * one amount and mode with the expected text in four languages, and a test of single calls covers
 * mode letters, rounding and the nine-digit limit. The last two build their expected text with a
 * second speller: a number is cut into millions, thousands and units, each group that is not zero
 * is spelled by the language's rules, and the pieces are joined with blanks. Position in
 * kLanguages ties both sides together, since the same index picks the expected words, the grammar
 * and the connector.
 */
#include "locale/amount_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qor {
namespace {

// The order is a contract: Row::words, kGrammars and the connector and hundredths tables of the
// money sweep are indexed by the same position, and that sweep also tests positions 0 and 2
// directly for Catalan and Occitan.
const char* const kLanguages[4] = {"CAT", "GLG", "OCI", "SPA"};

struct Row {
  double amount;
  const char* mode;
  // Catalan, Galician, Occitan, Spanish.
  std::string words[4];
};

void expectRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    for (int l = 0; l < 4; ++l) {
      EXPECT_EQ(amountInWords(row.amount, row.mode, kLanguages[l]), row.words[l])
          << kLanguages[l] << " " << row.amount << " mode \"" << row.mode << "\"";
    }
  }
}

TEST(AmountInWordsTest, WholeNumberWorkedExamples) {
  expectRows({
      {1, "m", {"un", "um", "un", "uno"}},
      {1, "f", {"una", "umha", "ua", "una"}},
      {2, "f", {"dues", "duas", "dues", "dos"}},
      {17, "m", {"disset", "dezassete", "d\x8Atz-e-s\x8At", "diecisiete"}},
      {21, "m", {"vint-i-un", "vinte e um", "vint-e-un", "veintiuno"}},
      {31, "m", {"trenta-un", "trinta e um", "trenta un", "treinta y uno"}},
      {100, "m", {"cent", "cem", "cent", "cien"}},
      {101, "m", {"cent un", "cento e um", "cent un", "ciento uno"}},
      {200, "f", {"dues-centes", "duascentas", "dues centes", "doscientas"}},
      {1000, "m", {"mil", "mil", "mil", "mil"}},
      {2001, "m", {"dos mil un", "dous mil um", "dus mil un", "dos mil uno"}},
      {21000, "m", {"vint-i-un mil", "vinte e um mil", "vint-e-un mil", "veintiuno mil"}},
      {1000000, "m", {"un mili\xA2", "um milhom", "un milion", "un millon"}},
      {2000000, "m", {"dos milions", "dous milhons", "dus milions", "dos millones"}},
      {1234567,
       "m",
       {"un mili\xA2 dos-cents trenta-quatre mil cinc-cents seixanta-set",
        "um milhom douscentos e trinta e quatro mil quinhentos e sessenta e sete",
        "un milion dus cents trenta quate mil cinc cents seishanta s\x8At",
        "un millon doscientos treinta y cuatro mil quinientos sesenta y siete"}},
  });
}

TEST(AmountInWordsTest, TeensTensAndHundreds) {
  // The Galician word for fifty is split into two literals because a hex escape takes in as many
  // hex digits as follow it: written in one piece, the e of "enta" would be read as part of \x81.
  // Escapes followed by a letter past f, as in "tr\x88s", need no split.
  expectRows({
      {10, "m", {"deu", "dez", "d\x8Atz", "diez"}},
      {15, "m", {"quinze", "quinze", "quinze", "quince"}},
      {16, "m", {"setze", "dezasseis", "setze", "dieciseis"}},
      {18, "m", {"divuit", "dezaoito", "d\x8Atz-e-ueit", "dieciocho"}},
      {19, "m", {"dinou", "dezanove", "d\x8Atz-e-nau", "diecinueve"}},
      {20, "m", {"vint", "vinte", "vint", "veinte"}},
      {22, "m", {"vint-i-dos", "vinte e dous", "vint-e-dus", "veintidos"}},
      {22, "f", {"vint-i-dues", "vinte e duas", "vint-e-dues", "veintidos"}},
      {30, "m", {"trenta", "trinta", "trenta", "treinta"}},
      {45, "m", {"quaranta-cinc", "quarenta e cinco", "quaranta cinc", "cuarenta y cinco"}},
      {53,
       "m",
       {"cinquanta-tres",
        "cinq\x81"
        "enta e tr\x88s",
        "cinquanta tres", "cincuenta y tres"}},
      {99, "m", {"noranta-nou", "noventa e nove", "nauanta nau", "noventa y nueve"}},
      {110, "m", {"cent deu", "cento e dez", "cent d\x8Atz", "ciento diez"}},
      {116, "m", {"cent setze", "cento e dezasseis", "cent setze", "ciento dieciseis"}},
      {120, "m", {"cent vint", "cento e vinte", "cent vint", "ciento veinte"}},
      {200, "m", {"dos-cents", "douscentos", "dus cents", "doscientos"}},
      {201, "f", {"dues-centes una", "duascentas e umha", "dues centes ua", "doscientas una"}},
      {300, "f", {"tres-centes", "trescentas", "tres centes", "trescientas"}},
      {700, "m", {"set-cents", "setecientos", "s\x8At cents", "setecientos"}},
      {999,
       "m",
       {"nou-cents noranta-nou", "novecentos e noventa e nove", "nau cents nauanta nau",
        "novecientos noventa y nueve"}},
  });
}

// A thousands group of exactly one is the bare word "mil", so 1001000 reads "un milion mil" in
// Occitan. From two up the number is spelled and follows the gender asked for: 21000 with f gives
// "vint-i-una mil" in Catalan.
TEST(AmountInWordsTest, GroupsAndTheirGender) {
  expectRows({
      {1001, "m", {"mil un", "mil um", "mil un", "mil uno"}},
      {1001, "f", {"mil una", "mil umha", "mil ua", "mil una"}},
      {2000, "f", {"dues mil", "duas mil", "dues mil", "dos mil"}},
      {21000, "f", {"vint-i-una mil", "vinte e umha mil", "vint-e-ua mil", "veintiuna mil"}},
      {100000, "m", {"cent mil", "cem mil", "cent mil", "cien mil"}},
      {101000, "f", {"cent una mil", "cento e umha mil", "cent ua mil", "ciento una mil"}},
      {200000, "f", {"dues-centes mil", "duascentas mil", "dues centes mil", "doscientas mil"}},
      {1001000, "m", {"un mili\xA2 mil", "um milhom mil", "un milion mil", "un millon mil"}},
      // The millions group never takes the feminine.
      {1000000, "f", {"un mili\xA2", "um milhom", "un milion", "un millon"}},
      {2000000, "f", {"dos milions", "dous milhons", "dus milions", "dos millones"}},
      {21000000,
       "f",
       {"vint-i-un milions", "vinte e um milhons", "vint-e-un milions", "veintiun millones"}},
      {200000000,
       "f",
       {"dos-cents milions", "douscentos milhons", "dus cents milions", "doscientos millones"}},
      {2002002,
       "f",
       {"dos milions dues mil dues", "dous milhons duas mil duas", "dus milions dues mil dues",
        "dos millones dos mil dos"}},
      {999999999,
       "m",
       {"nou-cents noranta-nou milions nou-cents noranta-nou mil nou-cents noranta-nou",
        "novecentos e noventa e nove milhons novecentos e noventa e nove mil novecentos e "
        "noventa e nove",
        "nau cents nauanta nau milions nau cents nauanta nau mil nau cents nauanta nau",
        "novecientos noventa y nueve millones novecientos noventa y nueve mil novecientos "
        "noventa y nueve"}},
  });
}

// Without a gender letter only Catalan has a form of its own, "u" for a final one; the other three
// languages use their feminine words. Hundreds are feminine in all four, so 201 is "dues-centes u"
// in Catalan and "doscientas una" in Spanish.
TEST(AmountInWordsTest, EmptyModeHasNoGenderLetter) {
  expectRows({
      {1, "", {"u", "umha", "ua", "una"}},
      {2, "", {"dues", "duas", "dues", "dos"}},
      {21, "", {"vint-i-u", "vinte e umha", "vint-e-ua", "veintiuna"}},
      {201, "", {"dues-centes u", "duascentas e umha", "dues centes ua", "doscientas una"}},
      {1000000, "", {"un mili\xA2", "um milhom", "un milion", "un millon"}},
      {2.5, "", {"tres", "tr\x88s", "tres", "tres"}},
  });
}

// The amount is a count of hundredths here: 101 is one unit and one hundredth, and 100050 is a
// thousand units and fifty. In Spanish the units end in "uno" but the hundredths in "un", hence
// "uno con un". Spanish and Galician leave the connector out when the last three digits of the
// whole part are zero, as in "mil cincuenta".
TEST(AmountInWordsTest, MoneyInHundredths) {
  expectRows({
      {50,
       "x",
       {"cinquanta c\x8Antims",
        "cinq\x81"
        "enta c\x82ntimos",
        "cinquanta centims", "cincuenta c\x82ntimos"}},
      {101,
       "x",
       {"un amb un c\x8Antim", "um com um c\x82ntimo", "un damb un centim",
        "uno con un c\x82ntimo"}},
      {100050,
       "x",
       {"mil amb cinquanta c\x8Antims",
        "mil cinq\x81"
        "enta c\x82ntimos",
        "mil damb cinquanta centims", "mil cincuenta c\x82ntimos"}},
      {123456789,
       "x",
       {"un mili\xA2 dos-cents trenta-quatre mil cinc-cents seixanta-set amb vuitanta-nou "
        "c\x8Antims",
        "um milhom douscentos e trinta e quatro mil quinhentos e sessenta e sete com oitenta e "
        "nove c\x82ntimos",
        "un milion dus cents trenta quate mil cinc cents seishanta s\x8At damb ueitanta nau "
        "centims",
        "un millon doscientos treinta y cuatro mil quinientos sesenta y siete con ochenta y "
        "nueve c\x82ntimos"}},
      // No hundredths: no connector and no hundredths word.
      {100, "x", {"un", "um", "un", "uno"}},
      {2100, "x", {"vint-i-un", "vinte e um", "vint-e-un", "veintiuno"}},
      // The hundredths are masculine.
      {2, "x", {"dos c\x8Antims", "dous c\x82ntimos", "dus centims", "dos c\x82ntimos"}},
      {221,
       "x",
       {"dos amb vint-i-un c\x8Antims", "dous com vinte e um c\x82ntimos",
        "dus damb vint-e-un centims", "dos con veintiun c\x82ntimos"}},
      {100000001,
       "x",
       {"un mili\xA2 amb un c\x8Antim", "um milhom um c\x82ntimo", "un milion damb un centim",
        "un millon un c\x82ntimo"}},
      // Hundredths round half up.
      {0.5, "x", {"un c\x8Antim", "um c\x82ntimo", "un centim", "un c\x82ntimo"}},
      {150.5,
       "x",
       {"un amb cinquanta-un c\x8Antims",
        "um com cinq\x81"
        "enta e um c\x82ntimos",
        "un damb cinquanta un centims", "uno con cincuenta y un c\x82ntimos"}},
      {0.4, "x", {"", "", "", ""}},
      // Hundredths that round up to a whole unit carry into the units.
      {199.6, "x", {"dos", "dous", "dus", "dos"}},
      {-101,
       "x",
       {"un amb un c\x8Antim", "um com um c\x82ntimo", "un damb un centim",
        "uno con un c\x82ntimo"}},
  });
}

// Hundredths become euros, then pesetas, then a whole number: 6000 is 60 euros, 60 x 166.386 =
// 9983.16, written as 9983. The feminine shows in "nou-centes" and "novecientas".
TEST(AmountInWordsTest, PesetasFromHundredthsOfAEuro) {
  expectRows({
      {100,
       "p",
       {"cent seixanta-sis", "cento e sessenta e seis", "cent seishanta sies",
        "ciento sesenta y seis"}},
      {6000,
       "p",
       {"nou mil nou-centes vuitanta-tres", "nove mil novecentas e oitenta e tr\x88s",
        "nau mil nau centes ueitanta tres", "nueve mil novecientas ochenta y tres"}},
      {1, "p", {"dues", "duas", "dues", "dos"}},  // 1.66 pesetas round to 2, feminine
      // 68.29 euros are 11362.49994 pesetas at 166.386 but 11362.50005 with the single-precision
      // factor: 11363.
      {6829,
       "P",
       {"onze mil tres-centes seixanta-tres", "onze mil trescentas e sessenta e tr\x88s",
        "onze mil tres centes seishanta tres", "once mil trescientas sesenta y tres"}},
      {0, "p", {"", "", "", ""}},
  });
}

TEST(AmountInWordsTest, ModeLetterSignRoundingAndLimits) {
  EXPECT_EQ(amountInWords(21, "F", "CAT"), "vint-i-una");
  EXPECT_EQ(amountInWords(21, "femen\xA1", "CAT"), "vint-i-una");  // only the first letter
  EXPECT_EQ(amountInWords(21, "Masc", "SPA"), "veintiuno");
  EXPECT_EQ(amountInWords(21, " m", "CAT"), "vint-i-un c\x8Antims");  // a blank: money
  EXPECT_EQ(amountInWords(-21, "f", "SPA"), "veintiuna");
  EXPECT_EQ(amountInWords(2.5, "m", "CAT"), "tres");
  EXPECT_EQ(amountInWords(2.49, "m", "CAT"), "dos");
  EXPECT_EQ(amountInWords(0.4, "m", "CAT"), "");
  EXPECT_EQ(amountInWords(0, "m", "GLG"), "");
  // Only the last nine digits of the whole part are written.
  EXPECT_EQ(amountInWords(1234567890, "m", "CAT"),
            "dos-cents trenta-quatre milions cinc-cents seixanta-set mil vuit-cents noranta");
  EXPECT_EQ(amountInWords(1000000000, "m", "SPA"), "");
  // This is 1000000000 units and 50 hundredths. The nine digits kept of the whole part are all
  // zero, so neither units nor connector are written, only the hundredths.
  EXPECT_EQ(amountInWords(100000000050.0, "x", "CAT"), "cinquanta c\x8Antims");
  // Any other language code is Catalan.
  EXPECT_EQ(amountInWords(1, "f", "spa"), "una");
  EXPECT_EQ(amountInWords(1, "", ""), "u");
  EXPECT_EQ(amountInWords(2, "m", "ENG"), "dos");
}

// An independent speller written from each language's grammar (units, teens, tens, hundreds,
// groups) rather than digit by digit, to check every combination of interesting groups.
enum class Gender { kMasculine, kFeminine, kNone };

// What spellWhole needs to know about one language. `group` spells one group of 0 to 999 and
// returns an empty text for 0; the thousand needs no field because "mil" is the same word in the
// four languages.
struct Grammar {
  // `inner`: thousands or units group, which follow the gender; millions never do.
  std::string (*group)(int n, bool inner, Gender gender);
  const char* millionOne;
  const char* millionMany;
};

const char* const kCatalanUnits[10] = {"",     "un",  "dos", "tres", "quatre",
                                       "cinc", "sis", "set", "vuit", "nou"};
const char* const kCatalanTens[10] = {"",          "",         "vint",    "trenta",   "quaranta",
                                      "cinquanta", "seixanta", "setanta", "vuitanta", "noranta"};
const char* const kCatalanTeens[10] = {"deu",    "onze",  "dotze",  "tretze", "catorze",
                                       "quinze", "setze", "disset", "divuit", "dinou"};

// Spells 0 to 999 as a hundreds part and a tail of tens and units, either of which may be empty.
// With 221 and feminine, h is 2 and rest is 21: "dues-centes", then "vint-i-una", joined by a
// blank. An n of 1000 or more would index past the ten units.
std::string catalanGroup(int n, bool inner, Gender gender) {
  // No gender counts as feminine here, so two and the hundreds take "dues" and "-centes"; one is
  // the exception, which is why `unit` tests kNone separately.
  const bool feminine = inner && gender != Gender::kMasculine;
  // Serves both the hundreds digit and the last digit, so 200 and 2 change gender together. When
  // `inner` is false neither changes, which leaves "dos-cents" and "un" before the millions.
  auto unit = [&](int u) -> std::string {
    if (u == 1 && inner && gender == Gender::kFeminine) return "una";
    if (u == 1 && inner && gender == Gender::kNone) return "u";
    if (u == 2 && feminine) return "dues";
    return kCatalanUnits[u];
  };
  std::string words;
  int h = n / 100, rest = n % 100;
  if (h == 1) words = "cent";
  if (h >= 2) words = unit(h) + (feminine ? "-centes" : "-cents");
  std::string tail;
  if (rest >= 1 && rest <= 9) tail = unit(rest);
  if (rest >= 10 && rest <= 19) tail = kCatalanTeens[rest - 10];
  if (rest == 20) tail = "vint";
  if (rest >= 21 && rest <= 29) tail = "vint-i-" + unit(rest - 20);
  if (rest >= 30)
    tail = std::string(kCatalanTens[rest / 10]) + (rest % 10 ? "-" + unit(rest % 10) : "");
  // The blank goes in only between two parts that exist: 100 must not end in a blank, nor 7 begin
  // with one.
  if (!words.empty() && !tail.empty()) words += " ";
  return words + tail;
}

const char* const kOccitanUnits[10] = {"",     "un",   "dus",    "tres", "quate",
                                       "cinc", "sies", "s\x8At", "ueit", "nau"};
const char* const kOccitanTens[10] = {"",          "",          "vint",    "trenta",   "quaranta",
                                      "cinquanta", "seishanta", "setanta", "ueitanta", "nauanta"};
const char* const kOccitanTeens[7] = {"d\x8Atz", "onze",   "dotze", "tretze",
                                      "catorze", "quinze", "setze"};

// Same scheme as catalanGroup, with these differences: no gender gives "ua" just as feminine does,
// "cents" follows a blank instead of a hyphen, and so do the units from 31 up, as in "trenta un".
// The teens table stops at 16 because 17 to 19 are composed, 17 being ten plus unit 7.
std::string occitanGroup(int n, bool inner, Gender gender) {
  const bool feminine = inner && gender != Gender::kMasculine;
  auto unit = [&](int u) -> std::string {
    if (u == 1 && feminine) return "ua";
    if (u == 2 && feminine) return "dues";
    return kOccitanUnits[u];
  };
  std::string words;
  int h = n / 100, rest = n % 100;
  if (h == 1) words = "cent";
  if (h >= 2) words = unit(h) + (feminine ? " centes" : " cents");
  std::string tail;
  if (rest >= 1 && rest <= 9) tail = unit(rest);
  if (rest >= 10 && rest <= 16) tail = kOccitanTeens[rest - 10];
  if (rest >= 17 && rest <= 19) tail = "d\x8Atz-e-" + unit(rest - 10);
  if (rest == 20) tail = "vint";
  if (rest >= 21 && rest <= 29) tail = "vint-e-" + unit(rest - 20);
  if (rest >= 30)
    tail = std::string(kOccitanTens[rest / 10]) + (rest % 10 ? " " + unit(rest % 10) : "");
  if (!words.empty() && !tail.empty()) words += " ";
  return words + tail;
}

const char* const kSpanishUnits[10] = {"",      "un",   "dos",   "tres", "cuatro",
                                       "cinco", "seis", "siete", "ocho", "nueve"};
const char* const kSpanishTens[10] = {"",          "",        "",        "treinta", "cuarenta",
                                      "cincuenta", "sesenta", "setenta", "ochenta", "noventa"};
const char* const kSpanishTeens[6] = {"diez", "once", "doce", "trece", "catorce", "quince"};
// Stems that take "os" or "as": 500 is "quinient" plus the ending. Entry 1 is blank because one
// hundred is "cien" or "ciento" and has no gender.
const char* const kSpanishHundreds[10] = {
    "",         "",          "doscient",  "trescient", "cuatrocient",
    "quinient", "seiscient", "setecient", "ochocient", "novecient"};

// Only one and the hundreds change with gender; two is "dos" throughout. With 201 and feminine the
// result is "doscientas una", and with `inner` false it is "doscientos un", the short form used
// before millions and hundredths.
std::string spanishGroup(int n, bool inner, Gender gender) {
  auto unit = [&](int u) -> std::string {
    if (u == 1 && inner) return gender == Gender::kMasculine ? "uno" : "una";
    return kSpanishUnits[u];
  };
  std::string words;
  int h = n / 100, rest = n % 100;
  if (h == 1) words = rest == 0 ? "cien" : "ciento";
  if (h >= 2) {
    words =
        std::string(kSpanishHundreds[h]) + (inner && gender != Gender::kMasculine ? "as" : "os");
  }
  std::string tail;
  if (rest >= 1 && rest <= 9) tail = unit(rest);
  if (rest >= 10 && rest <= 15) tail = kSpanishTeens[rest - 10];
  if (rest >= 16 && rest <= 19) tail = "dieci" + unit(rest - 10);
  if (rest == 20) tail = "veinte";
  if (rest >= 21 && rest <= 29) tail = "veinti" + unit(rest - 20);
  if (rest >= 30)
    tail = std::string(kSpanishTens[rest / 10]) + (rest % 10 ? " y " + unit(rest % 10) : "");
  if (!words.empty() && !tail.empty()) words += " ";
  return words + tail;
}

const char* const kGalicianUnits[10] = {"",      "um",   "dous", "tr\x88s", "quatro",
                                        "cinco", "seis", "sete", "oito",    "nove"};
const char* const kGalicianTens[10] = {"",
                                       "",
                                       "vinte",
                                       "trinta",
                                       "quarenta",
                                       "cinq\x81"
                                       "enta",
                                       "sessenta",
                                       "setenta",
                                       "oitenta",
                                       "noventa"};
const char* const kGalicianTeens[10] = {"dez",    "onze",      "doze",      "treze",    "catorze",
                                        "quinze", "dezasseis", "dezassete", "dezaoito", "dezanove"};
// Stems for 300 and up. In 200 the gender also changes the start of the word ("douscentos",
// "duascentas"), so galicianGroup writes it out whole.
const char* const kGalicianHundreds[10] = {"",           "",         "",         "trescent",
                                           "quatrocent", "quinhent", "seiscent", "setecient",
                                           "oitocent",   "novecent"};

// Links with " e " both between the hundreds and the rest and between tens and units: 234 is
// "douscentos e trinta e quatro". The twenties follow the same pattern as the higher tens and need
// no case of their own. No gender and feminine give the same words.
std::string galicianGroup(int n, bool inner, Gender gender) {
  const bool feminine = inner && gender != Gender::kMasculine;
  auto unit = [&](int u) -> std::string {
    if (u == 1 && feminine) return "umha";
    if (u == 2 && feminine) return "duas";
    return kGalicianUnits[u];
  };
  std::string words;
  int h = n / 100, rest = n % 100;
  if (h == 1) words = rest == 0 ? "cem" : "cento";
  if (h == 2) words = feminine ? "duascentas" : "douscentos";
  if (h >= 3) words = std::string(kGalicianHundreds[h]) + (feminine ? "as" : "os");
  std::string tail;
  if (rest >= 1 && rest <= 9) tail = unit(rest);
  if (rest >= 10 && rest <= 19) tail = kGalicianTeens[rest - 10];
  if (rest >= 20)
    tail = std::string(kGalicianTens[rest / 10]) + (rest % 10 ? " e " + unit(rest % 10) : "");
  if (!words.empty() && !tail.empty()) words += " e ";
  return words + tail;
}

const Grammar kGrammars[4] = {
    {catalanGroup, " mili\xA2", " milions"},
    {galicianGroup, " milhom", " milhons"},
    {occitanGroup, " milion", " milions"},
    {spanishGroup, " millon", " millones"},
};

// An empty side adds no blank, so callers can start from an empty text and append groups without
// tracking whether anything was written yet.
std::string join(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return a + " " + b;
}

// Expects 0 to 999999999; the millions are not reduced further, so a larger n would hand `group`
// more than three digits. 2001000 splits into 2, 1 and 0 and becomes "dos milions mil" in Catalan.
// Zero gives an empty text, as amountInWords does.
std::string spellWhole(int language, long n, Gender gender) {
  const Grammar& grammar = kGrammars[language];
  int millions = static_cast<int>(n / 1000000), thousands = static_cast<int>(n / 1000 % 1000),
      units = static_cast<int>(n % 1000);
  std::string words;
  if (millions > 0) {
    words = grammar.group(millions, false, gender) +
            (millions == 1 ? grammar.millionOne : grammar.millionMany);
  }
  // One thousand is written without its number; letting the group function spell it would put a
  // one before "mil".
  if (thousands == 1) words = join(words, "mil");
  if (thousands > 1) words = join(words, grammar.group(thousands, true, gender) + " mil");
  if (units > 0) words = join(words, grammar.group(units, true, gender));
  return words;
}

// Three-digit groups where the rules change.
const int kGroups[] = {0,   1,   2,   3,   9,   10,  15,  16,  17,  19,  20,  21,  22,
                       29,  30,  31,  42,  99,  100, 101, 102, 110, 116, 117, 120, 121,
                       200, 201, 202, 216, 300, 321, 500, 700, 817, 900, 999};

// The first 2100 numbers cover each units group from 0 to 999 both alone and after "mil", and a
// few after two thousand. The loops then add 37 x 37 x 37 = 50653 combinations of groups, from 0
// to 999999999. Some small numbers come up twice, which costs time but changes no result.
std::vector<long> sweepNumbers() {
  std::vector<long> numbers;
  for (long n = 0; n < 2100; ++n) numbers.push_back(n);
  for (int m : kGroups) {
    for (int k : kGroups) {
      for (int u : kGroups) numbers.push_back(1000000L * m + 1000L * k + u);
    }
  }
  return numbers;
}

// 52753 numbers in 4 languages and 3 modes make 633036 comparisons, so ASSERT_EQ ends the test at
// the first mismatch instead of printing every one.
TEST(AmountInWordsTest, WholeNumbersAgreeWithTheGrammarOfEachLanguage) {
  const struct {
    const char* mode;
    Gender gender;
  } genders[] = {{"m", Gender::kMasculine}, {"f", Gender::kFeminine}, {"", Gender::kNone}};
  for (long n : sweepNumbers()) {
    for (int l = 0; l < 4; ++l) {
      for (const auto& g : genders) {
        ASSERT_EQ(amountInWords(static_cast<double>(n), g.mode, kLanguages[l]),
                  spellWhole(l, n, g.gender))
            << kLanguages[l] << " " << n << " mode \"" << g.mode << "\"";
      }
    }
  }
}

// Runs 14 whole parts with 0 to 99 hundredths in each language, 5600 texts. The whole parts
// include some ending in three zeros, such as 1000 and 2001000, where the connector rule differs
// between languages.
TEST(AmountInWordsTest, MoneyAgreesWithTheGrammarOfEachLanguage) {
  const char* const connectors[4] = {"amb", "com", "damb", "con"};
  const char* const hundredthsOne[4] = {" c\x8Antim", " c\x82ntimo", " centim", " c\x82ntimo"};
  const char* const hundredthsMany[4] = {" c\x8Antims", " c\x82ntimos", " centims", " c\x82ntimos"};
  const long wholes[] = {0,    1,     2,       21,      100,     1000,    1001,
                         2000, 21000, 1000000, 1000001, 2000000, 2001000, 999999999};
  for (long whole : wholes) {
    for (int cents = 0; cents < 100; ++cents) {
      for (int l = 0; l < 4; ++l) {
        // The whole part is spelled through the inner groups, so Spanish 1 is "uno" here, while
        // the hundredths below pass `inner` as false and give "un".
        std::string expected = spellWhole(l, whole, Gender::kMasculine);
        if (cents > 0) {
          // Catalan and Occitan join any whole part; Spanish and Galician only a units group
          // that is not zero.
          bool connect = (l == 0 || l == 2) ? whole > 0 : whole % 1000 > 0;
          // With a whole part of 1000 and 50 hundredths, Catalan gets "mil amb cinquanta"; for
          // Spanish 1000 % 1000 is 0, so the text goes straight on to "mil cincuenta".
          if (connect) expected = join(expected, connectors[l]);
          expected = join(expected, kGrammars[l].group(cents, false, Gender::kMasculine)) +
                     (cents == 1 ? hundredthsOne[l] : hundredthsMany[l]);
        }
        // Computed in double because the largest amount, 99999999999 hundredths, does not fit a
        // 32-bit integer; a double holds it exactly.
        ASSERT_EQ(amountInWords(100.0 * static_cast<double>(whole) + cents, "x", kLanguages[l]),
                  expected)
            << kLanguages[l] << " " << whole << "." << cents;
      }
    }
  }
}

}  // namespace
}  // namespace qor
