/*
 * Reads the date separator and field order from a profile; a missing or blank value leaves the
 * struct's default.
 */
#include "settings/date_settings.h"

#include "settings/profile_file.h"

namespace qor {

DateSettings readDateSettings(const std::string& settingsFile) {
  return readDateSettings(ProfileFile(settingsFile));
}

DateSettings readDateSettings(const ProfileFile& settingsFile) {
  DateSettings settings;
  const std::string separator = settingsFile.value("Usuari", "DatCaracter");
  if (!separator.empty() && separator[0] != ' ') settings.separator = separator[0];
  std::string order = settingsFile.value("Usuari", "DatOrdre");
  // Brings a missing value to three blanks too, so one comparison covers both cases.
  order.resize(3, ' ');
  if (order != "   ") settings.order = order;
  return settings;
}

}  // namespace qor
