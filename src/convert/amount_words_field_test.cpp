/*
 * Checks the path an amount takes from the text of a data file to its words in a letter data
 * source. The small tests cover reading an amount and parsing a words request on their own. The
 * import tests write a CSV into a temporary folder, run importCsv on it and read the output back
 * through DataSource, while the last test adds fields to a data source already in that format.
 * Expected words come mostly from amountInWords itself, so these tests watch which amount, form
 * and language reach it; a table of fixed spellings pins the wording too.
 */
#include "convert/amount_words_field.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/character_set.h"
#include "convert/csv_import.h"
#include "convert/data_source_words.h"
#include "locale/amount_words.h"
#include "merge/data_source.h"
#include "testing/installation.h"

namespace qor {
namespace {

using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

// Code page 850 of UTF-8 text written in the test.
std::string cp850(const std::string& utf8) {
  // Opened without transliteration, so an expected text with a character the code page lacks fails
  // here instead of being compared in an approximate spelling.
  Cp850Converter converter;
  std::string error, out;
  EXPECT_TRUE(converter.open(InputEncoding::kUtf8, false, &error)) << error;
  ConversionProblem problem;
  EXPECT_TRUE(converter.convert(utf8, &out, &problem, nullptr)) << utf8;
  return out;
}

// Every record of a letter data source, field name to value, as the letter run reads it.
std::vector<std::vector<std::string>> records(const std::string& path) {
  DataSource source;
  EXPECT_TRUE(source.open(path));
  source.countHeaderFields();
  source.readHeader(ReadMode::kLetter);
  // The field names become row 0, so record n of the data source is rows[n] and the tests can
  // index records from 1.
  std::vector<std::vector<std::string>> rows = {source.fieldNames()};
  MergeRecord record;
  while (source.readRecord(ReadMode::kLetter, &record)) {
    EXPECT_TRUE(record.complete);
    std::vector<std::string> values;
    for (const MergeField& field : record.fields) values.push_back(joinedValue(field));
    rows.push_back(values);
  }
  return rows;
}

// A text that does not parse fails the test but still returns the request, so the caller goes on
// with whatever was filled in.
WordsRequest request(const std::string& text) {
  WordsRequest r;
  std::string error;
  EXPECT_TRUE(parseWordsRequest(text, &r, &error)) << error;
  return r;
}

TEST(ReadAmountTest, ReadsTheWaysSpreadsheetsAndExportsWriteAmounts) {
  struct Case {
    const char* text;
    int64_t hundredths;
    bool negative;
  };
  // The sign is reported apart from the size, so "-15,00" gives 1500 and true. A single decimal
  // counts tenths: "1234,5" is 1234 units and 50 hundredths, 123450. In "1.234" the lone point has
  // three digits after it, so it groups thousands and gives 123400, whereas the point in "1234.50"
  // has two and is decimal.
  const Case cases[] = {
      {"1.234,50", 123450, false},
      {"1234,5", 123450, false},
      {"1234.50", 123450, false},
      {"1,234.50", 123450, false},
      {" 12 ", 1200, false},
      {"1.234", 123400, false},
      {"1,234", 123400, false},
      {"1.234.567", 123456700, false},
      {"0,07", 7, false},
      {"-15,00", 1500, true},
      {"+3.5", 350, false},
      {"999.999.999,99", kLargestAmountHundredths, false},
      {"0", 0, false},
  };
  for (const Case& c : cases) {
    // Starts at a value no case expects, so a call that returned true without setting the amount
    // would fail even for "0".
    int64_t hundredths = -1;
    bool negative = false;
    std::string why;
    EXPECT_TRUE(readAmount(c.text, &hundredths, &negative, &why)) << c.text << ": " << why;
    EXPECT_EQ(hundredths, c.hundredths) << c.text;
    EXPECT_EQ(negative, c.negative) << c.text;
  }
  const struct {
    const char* text;
    const char* why;
  } bad[] = {
      {"12 EUR", "an amount is digits"},
      {"1.234,567", "it has 3 decimals"},
      {"1,2,3", "its thousands marks"},
      {"12.34.567", "its thousands marks"},
      {"1.234,5.6", "it has more than one"},
      {"0.500.000", "its thousands marks"},
      {",50", "it is no amount"},
      {"-", "it is no amount"},
      {"1.000.000.000", "it is too large"},
      {"12,", "it is no amount"},
  };
  for (const auto& c : bad) {
    int64_t hundredths = 0;
    bool negative = false;
    std::string why;
    EXPECT_FALSE(readAmount(c.text, &hundredths, &negative, &why)) << c.text;
    // A search with rfind that may start only at position 0 tests for a prefix, so the rest of the
    // message can change without breaking the test.
    EXPECT_EQ(why.rfind(c.why, 0), 0u) << c.text << ": " << why;
  }
}

TEST(ParseWordsRequestTest, ReadsTheFieldAndItsOptions) {
  const WordsRequest r = request("IMPORT=IMPORTLL,currency=euro/euros");
  EXPECT_EQ(r.column, "IMPORT");
  EXPECT_EQ(r.field, "IMPORTLL");
  EXPECT_EQ(r.gender, 0);
  EXPECT_EQ(r.currencyOne, "euro");
  EXPECT_EQ(r.currencyMany, "euros");
  EXPECT_EQ(request("N=NLL,feminine").gender, 'f');
  EXPECT_EQ(request("N=NLL,currency=EUR").currencyOne, "EUR");
  // In order: no equals sign, no column, no field, an unknown option, two genders, an empty
  // currency, an empty name for one unit, and a currency on a whole number, which only money can
  // carry.
  for (const char* text : {"IMPORT", "=X", "IMPORT=", "A=B,euros", "A=B,masculine,feminine",
                           "A=B,currency=", "A=B,currency=/x", "A=B,feminine,currency=euro"}) {
    WordsRequest ignored;
    std::string error;
    EXPECT_FALSE(parseWordsRequest(text, &ignored, &error)) << text;
    EXPECT_EQ(error.rfind("--words takes COLUMN=FIELD", 0), 0u) << error;
  }
}

// Each language and form through the importer: the field holds what the engine's own
// amountInWords writes for the amount read, and a few known spellings.
TEST(AmountWordsImportTest, EachLanguageAndFormIsTheEnginesWords) {
  const char* languages[] = {"CAT", "GLG", "OCI", "SPA"};
  // The amounts, their values in hundredths below and the languages above are matched by position;
  // adding one means changing the 4 and 7 used further down and the row numbers of the known
  // spellings.
  const char* amounts[] = {"1.234,50", "1000.50", "21", "1,01", "200", "0,50", "1.000.000"};
  const int64_t hundredths[] = {123450, 100050, 2100, 101, 20000, 50, 100000000};
  // Cells are separated by semicolons, so amounts with a decimal comma need no quotes.
  std::string csv = "NOM;IMPORT;DESLANG\r\n";
  for (const char* language : languages) {
    for (const char* amount : amounts) csv += std::string("x;") + amount + ";" + language + "\r\n";
  }
  TempFolder folder;
  writeFile(folder.path() + "in.csv", csv);
  CsvImportOptions options;
  // The derived fields follow the three CSV columns in the order of the requests: money is field
  // 3, masculine 4, feminine 5 and money with a currency 6.
  for (const char* text : {"IMPORT=LL", "IMPORT=LLM,masculine", "IMPORT=LLF,feminine",
                           "IMPORT=LLE,currency=euro/euros"}) {
    options.words.requests.push_back(request(text));
  }
  const CsvImportResult result =
      importCsv(folder.path() + "in.csv", folder.path() + "out", options);
  ASSERT_TRUE(result.written);
  EXPECT_EQ(result.messages.shown().size(), 0u);
  const auto rows = records(folder.path() + "out");
  ASSERT_EQ(rows.size(), 1u + 4 * 7);
  EXPECT_EQ(rows[0],
            (std::vector<std::string>{"NOM", "IMPORT", "DESLANG", "LL", "LLM", "LLF", "LLE"}));
  for (size_t l = 0; l < 4; ++l) {
    for (size_t a = 0; a < 7; ++a) {
      // Rows run through all the amounts of one language before the next: Spanish is l = 3 and
      // "21" is a = 2, so its record is row 1 + 21 + 2 = 24.
      const std::vector<std::string>& row = rows[1 + l * 7 + a];
      SCOPED_TRACE(std::string(languages[l]) + " " + amounts[a]);
      const double h = static_cast<double>(hundredths[a]);
      // The "c" form takes hundredths, while "m" and "f" take units, hence the division by 100
      // below. Neither side is converted, as both are already in code page 850.
      EXPECT_EQ(row[3], amountInWords(h, "c", languages[l]));
      EXPECT_EQ(row[4], amountInWords(h / 100, "m", languages[l]));
      EXPECT_EQ(row[5], amountInWords(h / 100, "f", languages[l]));
    }
  }
  struct Known {
    size_t row;
    size_t field;
    const char* words;
  };
  // Rows 1 to 7 are Catalan, 8 to 14 Galician, 15 to 21 Occitan and 22 to 28 Spanish. The pairs
  // show where the currency matters: row 23 has no connector in "mil cincuenta céntimos" but gains
  // "con" once "euros" stands between, row 4 takes the singular "euro", and row 6, with no units,
  // names no currency at all.
  const Known known[] = {
      {1, 3, "mil dos-cents trenta-quatre amb cinquanta cèntims"},
      {1, 6, "mil dos-cents trenta-quatre euros amb cinquanta cèntims"},
      {2, 3, "mil amb cinquanta cèntims"},
      {3, 5, "vint-i-una"},
      {4, 6, "un euro amb un cèntim"},
      {5, 5, "dues-centes"},
      {6, 6, "cinquanta cèntims"},
      {7, 6, "un milió euros"},
      {9, 3, "mil cinqüenta céntimos"},
      {10, 4, "vinte e um"},
      {11, 3, "um com um céntimo"},
      {12, 5, "duascentas"},
      {16, 3, "mil damb cinquanta centims"},
      {17, 4, "vint-e-un"},
      {19, 5, "dues centes"},
      {22, 3, "mil doscientos treinta y cuatro con cincuenta céntimos"},
      {23, 3, "mil cincuenta céntimos"},
      {23, 6, "mil euros con cincuenta céntimos"},
      {24, 5, "veintiuna"},
      {25, 6, "un euro con un céntimo"},
      {24, 6, "veintiún euros"},
  };
  for (const Known& k : known) {
    EXPECT_EQ(rows[k.row][k.field], cp850(k.words)) << k.row << " " << k.field;
  }
}

// The words are in the language the letter prints in: its DESLANG through the template's
// fallback, and without one the language of the record before it, from the suite's Idioma on.
TEST(AmountWordsImportTest, WordsFollowTheLanguageEachLetterPrintsIn) {
  struct Case {
    const char* name;
    std::string csv;
    std::string templateLanguages;
    std::string runLanguage;
    std::vector<std::string> languages;  // of each record's words
  };
  // The last case leaves the DESLANG cell out of its second row altogether, so the language has to
  // come from the record before, not from runLanguage, which is CAT there.
  const Case cases[] = {
      {"no template: DESLANG as it stands",
       "IMPORT;DESLANG\r\n2;GLG\r\n2;OCI\r\n2;SPA\r\n2;CAT\r\n",
       "",
       "CAT",
       {"GLG", "OCI", "SPA", "CAT"}},
      {"a template of CAT and SPA: GLG prints in SPA, OCI in CAT",
       "IMPORT;DESLANG\r\n2;GLG\r\n2;OCI\r\n2;SPA\r\n",
       "CATSPA",
       "CAT",
       {"SPA", "CAT", "SPA"}},
      {"no DESLANG column: the suite's language", "IMPORT\r\n2\r\n", "", "OCI", {"OCI"}},
      {"a row without its DESLANG cell keeps the one before",
       "IMPORT;DESLANG\r\n2;SPA\r\n2\r\n",
       "",
       "CAT",
       {"SPA", "SPA"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    writeFile(folder.path() + "in.csv", c.csv);
    CsvImportOptions options;
    options.words.requests = {request("IMPORT=LL,masculine")};
    options.words.templateLanguages = c.templateLanguages;
    options.words.runLanguage = c.runLanguage;
    ASSERT_TRUE(importCsv(folder.path() + "in.csv", folder.path() + "out", options).written);
    const auto rows = records(folder.path() + "out");
    // Stops here on a wrong count, because the loop below indexes the rows by the expected
    // languages.
    ASSERT_EQ(rows.size(), c.languages.size() + 1);
    for (size_t i = 0; i < c.languages.size(); ++i) {
      // The derived field is appended after the CSV's own columns, so it is the last value whether
      // or not there is a DESLANG column.
      EXPECT_EQ(rows[i + 1].back(), amountInWords(2, "m", c.languages[i])) << i;
    }
  }
}

TEST(AmountWordsImportTest, AnAmountThatCannotBeReadIsAnErrorAtItsRow) {
  TempFolder folder;
  writeFile(folder.path() + "in.csv", "NOM;IMPORT\r\nA;12\r\nB;12 EUR\r\nC;\r\nD;-3\r\n");
  CsvImportOptions options;
  options.words.requests = {request("IMPORT=LL")};
  const CsvImportResult bad = importCsv(folder.path() + "in.csv", folder.path() + "out", options);
  EXPECT_FALSE(bad.written);
  ASSERT_EQ(bad.messages.errorCount(), 1);
  const Problem& m = bad.messages.shown()[0];
  EXPECT_EQ(m.line, 3);
  EXPECT_EQ(m.column, 2);
  EXPECT_EQ(m.message.rfind("the amount \"12 EUR\" cannot be read: an amount is digits", 0), 0u)
      << m.message;
  EXPECT_EQ(bad.messages.warningCount(), 2);  // the empty amount and the negative one

  // Both requests fail to bind, and both are reported, in the order of the requests. The second
  // shows that a new field clashes with an existing one even when only the case differs, "nom"
  // against "NOM".
  options.words.requests = {request("PREU=LL"), request("IMPORT=nom")};
  const CsvImportResult unbound =
      importCsv(folder.path() + "in.csv", folder.path() + "out", options);
  EXPECT_FALSE(unbound.written);
  ASSERT_EQ(unbound.messages.errorCount(), 2);
  EXPECT_EQ(unbound.messages.shown()[0].message.rfind("no column is named \"PREU\"", 0), 0u);
  EXPECT_EQ(unbound.messages.shown()[1].message.rfind("--words IMPORT=nom: a field is named", 0),
            0u);
}

// An existing data source, written by hand: fields of several lines stay, a record cut off by
// the end of the file is left out, and the file may be its own output.
TEST(DataSourceWordsTest, AddsTheFieldsToAnExistingDataSource) {
  TempFolder folder;
  const std::string path = folder.path() + "FACTURES.TXT";
  // A line starting with "*" ends the header or a record, "+" ends a field before that, and "-"
  // marks a line whose field goes on in the next, so "Anna" and "Puig" are one value. The last
  // record has no "*" line and is therefore cut off.
  writeFile(path,
            "+NOM\r\n+IMPORT\r\n*DESLANG\r\n"
            "-Anna\r\n+Puig\r\n+1.200,50\r\n*CAT\r\n"
            "+Joan\r\n+31\r\n*SPA\r\n"
            "+Cut\r\n+5\r\n");
  AmountWordsOptions options;
  options.requests = {request("IMPORT=IMPORTLL,currency=euro/euros")};
  const DataSourceWordsResult result = addAmountWords(path, path, options);
  ASSERT_TRUE(result.written);
  EXPECT_EQ(result.rows, 2);
  ASSERT_EQ(result.messages.shown().size(), 1u);
  // Positions count the header as 1 and then whole records, not lines of text: Anna is 2, Joan 3
  // and the cut record 4.
  EXPECT_EQ(result.messages.shown()[0].line, 4);
  EXPECT_EQ(result.messages.shown()[0].severity, Severity::kWarning);
  // The old last field changes its "*" to "+" because the new one now ends the record. The byte 8A
  // is "è" in code page 850, and the escape stops there since "n" is no hexadecimal digit.
  EXPECT_EQ(
      readFile(path),
      "+NOM\r\n+IMPORT\r\n+DESLANG\r\n*IMPORTLL\r\n"
      "-Anna\r\n+Puig\r\n+1.200,50\r\n+CAT\r\n*mil dos-cents euros amb cinquanta c\x8Antims\r\n"
      "+Joan\r\n+31\r\n+SPA\r\n*treinta y un euros\r\n");

  // Record A has thousands marks in the wrong places; record B ends after its amount. Each gives
  // its own error, so reading goes on past the first, and no output file may appear.
  writeFile(path, "+NOM\r\n+IMPORT\r\n*DESLANG\r\n+A\r\n+1,2,3\r\n*CAT\r\n+B\r\n*4\r\n");
  const DataSourceWordsResult bad = addAmountWords(path, folder.path() + "out.txt", options);
  EXPECT_FALSE(bad.written);
  ASSERT_EQ(bad.messages.errorCount(), 2);
  EXPECT_EQ(bad.messages.shown()[0].line, 2);
  EXPECT_EQ(bad.messages.shown()[1].line, 3);  // short of DESLANG, it would change language
  EXPECT_FALSE(testing::fileIsThere(folder.path() + "out.txt"));
}

}  // namespace
}  // namespace qor
