/*
 * Turns amounts typed in a data source's columns into words in the record's language, and adds
 * those words to each record as further fields. parseWordsRequest reads one request from the
 * command line, and bindHeader then finds each request's column and appends the new field name.
 * For each record, derive picks the language, has readAmount turn the cell into hundredths and
 * amountWordsFor turn these into words. bindHeader must run before derive, which relies on the
 * column positions it stores. Records must come in file order, because the language of one record
 * carries over to later ones that give none.
 */
#include "convert/amount_words_field.h"

#include <utility>

#include "base/text.h"
#include "locale/amount_words.h"
#include "merge/circular_run.h"
#include "settings/session.h"

namespace qor {

namespace {

// Any mode letter but p, m and f asks the engine for money in hundredths.
constexpr const char* kMoneyMode = "c";
// Every language prints as itself: the fallback table of a template holding all four.
constexpr const char* kNoFallback = "CATGLGOCISPA";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A cell's text quoted for a message when it is plain ASCII (the cell is code page 850), else
// nothing, as the row and column say where it is.
std::string quotedIfAscii(const std::string& text) {
  for (char c : text) {
    // The cast matters where char is signed: bytes above 127 would otherwise be negative and pass
    // as ASCII.
    if (static_cast<unsigned char>(c) >= 128) return std::string();
  }
  return " \"" + text + "\"";
}

// The last line of a value whose lines are joined by CR LF: the one the letter run acts upon.
std::string_view lastLine(std::string_view value) {
  const size_t at = value.rfind("\r\n");
  return at == std::string_view::npos ? value : value.substr(at + 2);
}

// The word the language puts between the units and the hundredths ("amb", "com", "damb",
// "con"), taken from the engine's own "one and one hundredth".
std::string connector(const std::string& language) {
  // With the words for 1,01, for 1 and for 0,01 at hand, the connector is what remains of the
  // first after taking the units off its front, the hundredth off its end and one blank on each
  // side. If those parts took 6 and 10 bytes of 21, it would be the 3 bytes from position 7.
  const std::string both = amountInWords(101, kMoneyMode, language);
  const std::string units = amountInWords(100, kMoneyMode, language);
  const std::string hundredth = amountInWords(1, kMoneyMode, language);
  // Without this test the unsigned subtraction below could wrap round when the engine's phrase is
  // shorter than its parts.
  if (both.size() < units.size() + hundredth.size() + 2) return std::string();
  return both.substr(units.size() + 1, both.size() - units.size() - hundredth.size() - 2);
}

}  // namespace

// Accepts blanks around the text and one sign directly before the digits. The result is the
// magnitude in hundredths, with the sign given apart in negative, so "-1.234,50" gives 123450 and
// true. On failure why is set and hundredths is left as it was.
bool readAmount(std::string_view text, int64_t* hundredths, bool* negative, std::string* why) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  *negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    *negative = text.front() == '-';
    text.remove_prefix(1);
  }
  size_t dots = 0, commas = 0;
  for (char c : text) {
    if (c == '.') {
      ++dots;
    } else if (c == ',') {
      ++commas;
    } else if (!isDigit(c)) {
      *why =
          "an amount is digits with \".\" or \",\" only; write it without a currency or "
          "other text, as 1.234,50 or 1234.50";
      return false;
    }
  }
  // Requiring a digit at both ends refuses ",50" and "12." and ensures that a decimal separator
  // found below has digits on both sides.
  if (text.empty() || !isDigit(text.front()) || !isDigit(text.back())) {
    *why = "it is no amount; write it as 1.234,50 or 1234.50";
    return false;
  }
  // Zero means no decimal separator. With both marks present the last one is the decimal:
  // "1,234.50" takes the dot. A single mark is decimal unless exactly three digits follow, so
  // "12.5" has a fraction and "1.234" is a thousand and more. One mark repeated, as in
  // "1.234.567", can only be marking thousands.
  char decimal = 0;
  if (dots > 0 && commas > 0) {
    decimal = text.rfind('.') > text.rfind(',') ? '.' : ',';
  } else if (dots + commas == 1) {
    const char separator = dots == 1 ? '.' : ',';
    // "1.234" is how these locales write a thousand and more; three decimals are no money.
    if (text.size() - text.find(separator) - 1 != 3) decimal = separator;
  }
  std::string_view whole = text;
  std::string_view fraction;
  if (decimal != 0) {
    const size_t at = text.rfind(decimal);
    if (text.find(decimal) != at) {
      *why = "it has more than one decimal separator \"" + std::string(1, decimal) +
             "\"; write it as 1.234,50 or 1234.50";
      return false;
    }
    whole = text.substr(0, at);
    fraction = text.substr(at + 1);
    if (fraction.size() > 2) {
      *why = "it has " + std::to_string(fraction.size()) +
             " decimals, and money has two; round it to the cent";
      return false;
    }
  }
  // Thousands marks stand between groups of three digits, the first group of one to three.
  int64_t units = 0;
  size_t group = 0;
  bool marked = false;
  for (size_t i = 0; i < whole.size(); ++i) {
    const char c = whole[i];
    if (isDigit(c)) {
      units = units * 10 + (c - '0');
      ++group;
      // Tested after every digit, so units stays far below the limit of int64_t however long the
      // text is.
      if (units > 999999999) {
        *why = "it is too large: the words go up to 999.999.999,99";
        return false;
      }
      continue;
    }
    // The first group may have one to three digits and may not start with 0, so "1234.567" and
    // "0.500" are refused here. Groups after a mark need exactly three.
    const bool badGroup = marked ? group != 3 : (group == 0 || group > 3 || whole[0] == '0');
    if (c == decimal || badGroup || i + 4 > whole.size()) {
      *why =
          "its thousands marks do not stand every three digits; write it as 1.234,50 or "
          "1234.50";
      return false;
    }
    marked = true;
    group = 0;
  }
  // The loop checks a group only on meeting the mark after it, so the last group is checked here:
  // "1.2345,00" ends with a group of four.
  if (marked && group != 3) {
    *why =
        "its thousands marks do not stand every three digits; write it as 1.234,50 or "
        "1234.50";
    return false;
  }
  int64_t cents = 0;
  for (char c : fraction) cents = cents * 10 + (c - '0');
  // A single decimal stands for tenths: "12,5" is 12 units and 50 hundredths.
  if (fraction.size() == 1) cents *= 10;
  *hundredths = units * 100 + cents;
  return true;
}

// Resets the request first, so nothing of an earlier one survives. After a failure the request may
// be partly filled and only the error text is of use.
bool parseWordsRequest(const std::string& text, WordsRequest* request, std::string* error) {
  *request = WordsRequest();
  auto malformed = [&](const std::string& why) {
    *error =
        "--words takes COLUMN=FIELD[,masculine|,feminine|,currency=ONE/MANY], as in "
        "--words IMPORT=IMPORTLL,currency=euro/euros; " +
        why + " in \"" + text + "\"";
    return false;
  };
  // The first equals sign before the first comma splits the pair, so a field name may itself hold
  // an equals sign but a column name may not.
  size_t end = text.find(',');
  const std::string pair = text.substr(0, end);
  const size_t equals = pair.find('=');
  if (equals == std::string::npos || equals == 0 || equals + 1 == pair.size()) {
    return malformed("the column and the field are missing");
  }
  request->column = pair.substr(0, equals);
  request->field = pair.substr(equals + 1);
  // Each turn takes the text between two commas, or up to the end. A trailing comma gives an empty
  // option, which is refused as unknown.
  while (end != std::string::npos) {
    const size_t start = end + 1;
    end = text.find(',', start);
    const std::string option = text.substr(start, end == std::string::npos ? end : end - start);
    if (option == "masculine" || option == "feminine") {
      if (request->gender != 0) return malformed("the gender is given twice");
      request->gender = option[0] == 'm' ? 'm' : 'f';
    } else if (option.compare(0, 9, "currency=") == 0 && option.size() > 9) {
      const std::string names = option.substr(9);
      const size_t slash = names.find('/');
      request->currencyOne = names.substr(0, slash);
      // Without a slash the one name serves for both singular and plural.
      request->currencyMany = slash == std::string::npos ? names : names.substr(slash + 1);
      if (request->currencyOne.empty() || request->currencyMany.empty()) {
        return malformed("a currency name is empty");
      }
    } else {
      return malformed("\"" + option + "\" is no option");
    }
  }
  // Checked after the loop so that the order of the options makes no difference.
  if (request->gender != 0 && !request->currencyOne.empty()) {
    return malformed("a whole number (masculine, feminine) has no currency");
  }
  return true;
}

// Expects hundredths without a sign, as readAmount gives them. For 150 with the currency
// euro/euros, the result is the words for 100, "euro", the connector, and the words for 50.
std::string amountWordsFor(int64_t hundredths, const WordsRequest& request,
                           const std::string& language) {
  if (request.gender != 0) {
    return amountInWords(static_cast<double>(hundredths) / 100, std::string(1, request.gender),
                         language);
  }
  const int64_t units = hundredths / 100;
  const int64_t cents = hundredths % 100;
  // Below one whole unit there is nothing for the currency name to follow, so the engine's own
  // phrase is used as it is.
  if (request.currencyOne.empty() || units == 0) {
    return amountInWords(static_cast<double>(hundredths), kMoneyMode, language);
  }
  std::string words = amountInWords(static_cast<double>(units * 100), kMoneyMode, language);
  // Spanish shortens a final "uno" before the noun it counts: un euro, veintiún euros.
  if (language == "SPA" && words.size() >= 3 && words.compare(words.size() - 3, 3, "uno") == 0) {
    // Dropping the last letter turns "treinta y uno" into "treinta y un". "veintiuno" becomes
    // "veintiun", whose last u, the byte before the final n, then takes its accent.
    words.resize(words.size() - 1);
    if (words.size() >= 8 && words.compare(words.size() - 8, 8, "veintiun") == 0) {
      words[words.size() - 2] = '\xA3';  // ú in code page 850
    }
  }
  words += ' ';
  words += units == 1 ? request.currencyOne : request.currencyMany;
  if (cents == 0) return words;
  // The engine leaves the connector out after a units group of zero (mil cincuenta céntimos);
  // with the currency named in between it reads right only with it.
  words += ' ';
  words += connector(language);
  words += ' ';
  words += amountInWords(static_cast<double>(cents), kMoneyMode, language);
  return words;
}

// When the template's languages are known, the words follow the same fallback table as its
// sections; otherwise no language is replaced by another.
AmountWordsFields::AmountWordsFields(std::vector<WordsRequest> requests,
                                     const AmountWordsOptions& options)
    : requests_(std::move(requests)),
      fallbackTable_(options.templateLanguages.empty()
                         ? std::string(kNoFallback)
                         : buildLanguageFallbackTable(options.templateLanguages)),
      language_(options.runLanguage) {}

bool AmountWordsFields::bindHeader(std::vector<std::string>* names, ImportMessages* messages) {
  bool ok = true;
  // Fixed before any name is added, so a request can read only the data source's own columns and
  // not the words of another request.
  const size_t given = names->size();
  columns_.clear();
  for (size_t i = 0; i < given; ++i) {
    // Kept counting from 1, as 0 stands for a header without this column.
    if ((*names)[i] == "DESLANG") deslang_ = i + 1;
  }
  for (const WordsRequest& request : requests_) {
    size_t column = given;
    for (size_t i = 0; i < given && column == given; ++i) {
      if ((*names)[i] == request.column) column = i;
    }
    // The search leaves column equal to given when nothing matched. That value is still stored, to
    // keep columns_ in step with requests_, and the loop goes on so that one run reports every bad
    // request.
    if (column == given) {
      messages->error(1, 0,
                      "no column is named \"" + request.column + "\" for --words " +
                          request.column + "=" + request.field +
                          "; give the name of the column that holds the amount");
      ok = false;
    }
    columns_.push_back(column);
    // The list already holds the fields of earlier requests, so two requests for the same field
    // name collide here too. Case is ignored, unlike in the column search above.
    for (const std::string& name : *names) {
      if (equalsIgnoreAsciiCase(name, request.field)) {
        messages->error(1, 0,
                        "--words " + request.column + "=" + request.field +
                            ": a field is named \"" + name +
                            "\" already; give the words another name");
        ok = false;
        break;
      }
    }
    names->push_back(request.field);
  }
  return ok;
}

// Appends one value for each request, in the order in which bindHeader appended the names. They
// line up only if values already holds an entry for each of the data source's columns; present
// tells how many of those the record really gave.
bool AmountWordsFields::derive(long row, size_t present, std::vector<std::string>* values,
                               ImportMessages* messages) {
  std::string language = mapLanguage(fallbackTable_, language_);
  if (deslang_ > 0 && deslang_ <= present) {
    // The record's language holds for the records after it, as in the letter run.
    language = mapLanguage(fallbackTable_, std::string(lastLine((*values)[deslang_ - 1])));
    // Stored before any amount is read, so a record whose amounts fail still sets the language for
    // the next ones.
    language_ = makeLanguageCode(language);
  }
  bool ok = true;
  std::string why;
  for (size_t r = 0; r < requests_.size(); ++r) {
    const size_t column = columns_[r];
    const std::string amount = column < present ? (*values)[column] : std::string();
    int64_t hundredths = 0;
    bool negative = false;
    std::string words;
    // A blank amount is only a warning and leaves ok true, while an unreadable one makes the
    // record fail.
    if (amount.find_first_not_of(" \t") == std::string::npos) {
      messages->warning(
          row, static_cast<long>(column) + 1,
          "no amount: the field " + requests_[r].field + " is left empty; write the amount, or 0");
    } else if (amount.find_first_of("\r\n") != std::string::npos) {
      messages->error(row, static_cast<long>(column) + 1,
                      "the amount holds a line break; write it on one line");
      ok = false;
    } else if (!readAmount(amount, &hundredths, &negative, &why)) {
      messages->error(row, static_cast<long>(column) + 1,
                      "the amount" + quotedIfAscii(amount) + " cannot be read: " + why);
      ok = false;
    } else {
      if (negative) {
        messages->warning(row, static_cast<long>(column) + 1,
                          "the amount is negative, and " + requests_[r].field +
                              " says it without its sign; say so in the letter's text");
      }
      words = amountWordsFor(hundredths, requests_[r], language);
    }
    // Pushed after an error or a warning as well, as an empty text, since a skipped value would
    // shift the later fields under the wrong names.
    values->push_back(std::move(words));
  }
  return ok;
}

}  // namespace qor
