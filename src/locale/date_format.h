#ifndef QOR_LOCALE_DATE_FORMAT_H_
#define QOR_LOCALE_DATE_FORMAT_H_

#include <cstdint>
#include <string>

namespace qor {

// Writes packed dates (century, year, month, day) as text in the user's component order and
// separator, with month names and articles in Catalan, Galician, Aranese Occitan or Spanish.
// The separator and order settings are read once, on the first call, from the profile at
// `settingsFile` (the root folder + "Tumo.ini"), section "Usuari"; later changes to the file do
// not reach the dates of the same run.
class DateFormatter {
 public:
  explicit DateFormatter(std::string settingsFile);

  // Styles: -1 yyyy-mm-dd; 0 numeric with the separator; 1 with the first three letters of the
  // month; 2 (and above) long form with the month name and articles. `components` names the parts
  // to write with the letters D, M and A in either case, and its length enters the fixed width
  // of styles 0 and 1. `language` is the three-byte language code; anything but "SPA", "GLG" and
  // "OCI" is Catalan.
  std::string formatDate(const std::string& packedDate, int16_t style,
                         const std::string& components, const std::string& language);

 private:
  void loadSettings();

  std::string settingsFile_;
  bool settingsLoaded_ = false;
  char separator_ = '/';
  std::string order_ = "DMA";
};

}  // namespace qor

#endif  // QOR_LOCALE_DATE_FORMAT_H_
