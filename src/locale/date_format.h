#ifndef QOR_LOCALE_DATE_FORMAT_H_
#define QOR_LOCALE_DATE_FORMAT_H_

#include <cstdint>
#include <string>

#include "settings/date_settings.h"

namespace qor {

// Writes packed dates (century, year, month, day) as text in the user's component order and
// separator, with month names and articles in Catalan, Galician, Aranese Occitan or Spanish.
// It reads no file: the settings are handed to it, read once for the run by readDateSettings.
class DateFormatter {
 public:
  explicit DateFormatter(const DateSettings& settings) : settings_(settings) {}

  // Styles: -1 yyyy-mm-dd; 0 numeric with the separator; 1 with the first three letters of the
  // month; 2 (and above) long form with the month name and articles. `components` names the parts
  // to write with the letters D, M and A in either case, and its length enters the fixed width
  // of styles 0 and 1. `language` is the three-byte language code; anything but "SPA", "GLG" and
  // "OCI" is Catalan.
  std::string formatDate(const std::string& packedDate, int16_t style,
                         const std::string& components, const std::string& language) const;

 private:
  DateSettings settings_;
};

}  // namespace qor

#endif  // QOR_LOCALE_DATE_FORMAT_H_
