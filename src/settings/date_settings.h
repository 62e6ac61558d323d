#ifndef QOR_SETTINGS_DATE_SETTINGS_H_
#define QOR_SETTINGS_DATE_SETTINGS_H_

#include <string>

#include "settings/profile_file.h"

namespace qor {

// How the user writes dates: the separator of the numeric forms and the order of day, month and
// year, as the letters D, M and A. The date formatter is handed these and reads no file itself.
struct DateSettings {
  char separator = '/';
  std::string order = "DMA";  // three bytes
};

// The settings in section "Usuari" of `settingsFile` (the root folder + "Tumo.ini"): the first
// byte of DatCaracter, "/" when it is missing or blank; DatOrdre cut or padded with blanks to
// three bytes, "DMA" when it is missing or blank.
DateSettings readDateSettings(const std::string& settingsFile);
// The same from that file read beforehand.
DateSettings readDateSettings(const ProfileFile& settingsFile);

}  // namespace qor

#endif  // QOR_SETTINGS_DATE_SETTINGS_H_
