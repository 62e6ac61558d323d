#ifndef QOR_CONVERT_AMOUNT_WORDS_FIELD_H_
#define QOR_CONVERT_AMOUNT_WORDS_FIELD_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/import_message.h"

namespace qor {

// The largest amount written in words: the words cover nine digits of units.
inline constexpr int64_t kLargestAmountHundredths = 99999999999;

// Reads an amount as a spreadsheet of these locales writes it ("1.234,50", "1234,5") or a CSV
// export does ("1234.50", "1,234.50"): blanks around it, a sign, digits with thousands marks
// in groups of three, and one or two decimals after the decimal separator. Of two kinds of
// separator the last is the decimal one; a lone separator followed by three digits is a
// thousands mark. False, with `why`, when the text is no amount or too large for the words.
bool readAmount(std::string_view text, int64_t* hundredths, bool* negative, std::string* why);

// One field to derive: the amount of the column `column`, in words, as the field `field`.
struct WordsRequest {
  std::string column;  // code page 850 once the importer has converted what was typed
  std::string field;
  // 0: money (units, then the hundredths); 'm' / 'f': a whole number, masculine / feminine.
  char gender = 0;
  // Money only: the currency's name after the units, for one unit and for several; empty for
  // none.
  std::string currencyOne;
  std::string currencyMany;
};

// Reads the text of --words: COLUMN=FIELD, then options after commas: "masculine",
// "feminine", "currency=NAME" or "currency=ONE/MANY" (as in --words IMPORT=IMPORTLL,
// currency=euro/euros). False, with `error`, when it is malformed.
bool parseWordsRequest(const std::string& text, WordsRequest* request, std::string* error);

// The words fields to add to the records of a letter data source, and the languages they are
// written in.
struct AmountWordsOptions {
  std::vector<WordsRequest> requests;  // typed (UTF-8) until the converter has them
  std::string runLanguage = "CAT";     // the suite's Idioma, for records without DESLANG
  std::string templateLanguages;       // the template's section codes; empty: none given
};

// The words of an amount in `language` ("CAT", "GLG", "OCI", "SPA"; any other gives Catalan)
// for `request`, written by the engine's own amountInWords. The currency name goes after the
// units, and then the connector the language puts before the hundredths ("mil dos-cents euros
// amb cinquanta cèntims").
std::string amountWordsFor(int64_t hundredths, const WordsRequest& request,
                           const std::string& language);

// Adds the fields of the words requests to data-source records, each in the language its letter
// prints in: the record's DESLANG (or, without one, the language of the record before it,
// starting with `runLanguage`), through the fallback between the template's sections when
// `templateLanguages` (the codes of the template's sections) is given.
class AmountWordsFields {
 public:
  // `requests` in code page 850.
  AmountWordsFields(std::vector<WordsRequest> requests, const AmountWordsOptions& options);

  // Finds the requests' columns and DESLANG among the header's `names`; adds the new names to
  // them. False, with errors on row 1, when a column is missing or a field is named already.
  bool bindHeader(std::vector<std::string>* names, ImportMessages* messages);

  // Appends the derived values to `values`, which holds the record's `columns` values (those
  // beyond `present` missing from the row). False, with an error at `row` and the amount's
  // column, when an amount cannot be read.
  bool derive(long row, size_t present, std::vector<std::string>* values, ImportMessages* messages);

 private:
  std::vector<WordsRequest> requests_;
  std::vector<size_t> columns_;  // the column of each request
  std::string fallbackTable_;    // the language each one prints in, as the run maps it
  std::string language_;         // the run's language: the last record's DESLANG
  size_t deslang_ = 0;           // DESLANG's column + 1; 0 for none
};

}  // namespace qor

#endif  // QOR_CONVERT_AMOUNT_WORDS_FIELD_H_
