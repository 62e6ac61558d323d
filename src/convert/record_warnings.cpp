/*
 * Points out headers and rows that import without trouble but print badly, and words each finding
 * for the user. bindHeader must run first: it stores the names and finds the two letter columns,
 * which check then consults for each row. Both pass their findings to report, the single place
 * that picks warning or error. Text stays in code page 850 until a message or the address test
 * needs UTF-8.
 */
#include "convert/record_warnings.h"

#include "base/mail_address.h"
#include "base/text.h"

namespace qor {

namespace {

bool isLanguageCode(std::string_view code) {
  return code == "CAT" || code == "GLG" || code == "OCI" || code == "SPA";
}

// The last line of a value whose lines are joined by CR LF: the one the letter run acts upon.
std::string_view lastLine(std::string_view value) {
  // A value that ends in CR LF has an empty last line, so check reports such a DESLANG as empty.
  const size_t at = value.rfind("\r\n");
  return at == std::string_view::npos ? value : value.substr(at + 2);
}

}  // namespace

int labelLineOf(std::string_view name) {
  // The length test comes first so that name[3] exists: "des3" gives 3, "DES5" and "DESLANG" give
  // -1.
  if (name.size() != 4 || !equalsIgnoreAsciiCase(name.substr(0, 3), "DES")) return -1;
  return name[3] >= '0' && name[3] <= '4' ? name[3] - '0' : -1;
}

void RecordWarnings::report(ImportMessages* messages, long row, size_t column,
                            std::string text) const {
  if (strict_) {
    messages->error(row, static_cast<long>(column), text + " (an error with --strict)");
  } else {
    messages->warning(row, static_cast<long>(column), std::move(text));
  }
}

void RecordWarnings::bindHeader(const std::vector<std::string>& names, ImportMessages* messages) {
  names_ = names;
  deslang_ = 0;
  desmail_ = 0;
  // Label runs stop here with both columns at 0, but need names_ for the cell count and label
  // tests in check.
  if (mode_ != ReadMode::kLetter) return;
  size_t idioma = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == "DESLANG") deslang_ = i + 1;
    if (names[i] == "DESMAIL") desmail_ = i + 1;
    // A header "deslang" lands only here, since the exact test above fails, and so draws the
    // warning below.
    if (equalsIgnoreAsciiCase(names[i], "Idioma") || equalsIgnoreAsciiCase(names[i], "DESLANG")) {
      idioma = i + 1;
    }
  }
  if (deslang_ == 0 && idioma > 0) {
    report(messages, 1, idioma,
           "the column \"" + toUtf8_.convert(names[idioma - 1]) +
               "\" is a plain field for the merge, which takes each letter's language from "
               "DESLANG (in capitals) only: every letter prints in the suite's language; name "
               "it with --map DESLANG=" +
               toUtf8_.convert(names[idioma - 1]));
  }
}

void RecordWarnings::check(long row, size_t present, const std::vector<std::string>& values,
                           ImportMessages* messages) {
  // With five names and one cell, this lists names 2 to 4, adds " ..." and points at column 2, the
  // first cell the row lacks.
  if (present < names_.size()) {
    std::string missing;
    for (size_t i = present; i < names_.size() && i < present + 3; ++i) {
      missing += (missing.empty() ? "" : ", ") + toUtf8_.convert(names_[i]);
    }
    if (names_.size() > present + 3) missing += " ...";
    report(messages, row, present + 1,
           "the row has " + std::to_string(present) + " of the " + std::to_string(names_.size()) +
               " cells the first row names: " + missing +
               (mode_ == ReadMode::kLetter ? " print nothing in this letter"
                                           : " leave their label lines empty") +
               "; fill in the cells, or end the row with its delimiters if they are empty");
  }
  // There is no test against `present` here, so a DESLANG the row lacks is judged by its padded
  // value.
  if (mode_ == ReadMode::kLetter && deslang_ > 0) {
    const std::string_view code = lastLine(values[deslang_ - 1]);
    if (!isLanguageCode(code)) {
      std::string shown;
      // The code is still in code page 850, so bytes above 127 become ? to keep the message valid
      // text.
      for (char c : code) shown += static_cast<unsigned char>(c) < 128 ? c : '?';
      report(messages, row, deslang_,
             (code.empty() ? std::string("DESLANG is empty")
                           : "DESLANG \"" + shown + "\" is none of CAT, GLG, OCI, SPA") +
                 ": the merge prints no letter for this recipient, as the language matches no "
                 "section of the template; write one of the four codes, in capitals");
    }
  }
  // A DESMAIL cell beyond `present` is passed over; the short-row message already covers it.
  if (mode_ == ReadMode::kLetter && desmail_ > 0 && desmail_ <= present) {
    // The print program's own test: an address it would not mail, it prints.
    const std::string address = toUtf8_.convert(trimBlanks(lastLine(values[desmail_ - 1])));
    if (!address.empty() && !plausibleMailAddress(address, AddressCharacters::kInternational)) {
      report(messages, row, desmail_,
             "DESMAIL \"" + address +
                 "\" is not a plausible mail address: the print program prints this letter "
                 "instead of mailing it; correct the address");
    }
  }
  if (mode_ == ReadMode::kLabel) {
    // Stops at the shorter of row and header, as extra cells have no entry in names_.
    for (size_t i = 0; i < present && i < names_.size(); ++i) {
      if (labelLineOf(names_[i]) < 0 || values[i].find("\r\n") == std::string::npos) continue;
      report(messages, row, i + 1,
             "the value of the label line " + toUtf8_.convert(names_[i]) +
                 " has line breaks: the label run writes its lines one after the other on that "
                 "one label line, two blanks between them, cut at the label's width; put each "
                 "line in a label field of its own (DES0 to DES4)");
    }
  }
}

}  // namespace qor
