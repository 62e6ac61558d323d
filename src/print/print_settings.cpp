/*
 * Turns the work folder's QORPRINT.INI into a PrintSettings, and a spool's device name into a
 * print destination. The two readers are independent and hold no state here: each names the
 * profile itself and looks its keys up one by one. Yes/no answers and counts pass through small
 * parsers that turn an absent or unusable value into a default and report nothing.
 */
#include "print/print_settings.h"

#include <thread>

#include "base/text.h"
#include "settings/mail_body.h"
#include "settings/profile_file.h"

namespace qor {
namespace {

// Blanks and case are ignored, so " s " is a yes; anything else, a missing value or "1" included,
// is a no.
bool isYes(const std::string& value) { return equalsIgnoreAsciiCase(trimBlanks(value), "S"); }

// A count between 1 and `most`, or `fallback` when the value is missing or not a count.
int readCount(const std::string& value, int fallback, int most) {
  if (trimBlanks(value).empty()) return fallback;
  double n = readNumber(value);
  if (n < 1) return fallback;
  // Capped before the cast, since converting a double that int cannot hold is undefined. With a
  // cap of 64, 100 gives 64 and 2.9 gives 2.
  return n > most ? most : static_cast<int>(n);
}

}  // namespace

PrintSettings readPrintSettings(const std::string& workFolder, const std::string& rootFolder) {
  const std::string file = workFolder + "QORPRINT.INI";
  PrintSettings settings;
  settings.mail = isYes(readProfileValue(file, "Opcions", "Correu"));
  settings.server = trimBlanks(readProfileValue(file, "Correu", "Servidor"));
  settings.fromCp850 = trimBlanks(readProfileValue(file, "Correu", "Remitent"));
  settings.credentialsFile = trimBlanks(readProfileValue(file, "Correu", "Credencials"));
  settings.printMailed = isYes(readProfileValue(file, "Correu", "Imprimir"));
  settings.printRefused = isYes(readProfileValue(file, "Correu", "ImprimirRebutjats"));
  // hardware_concurrency() may return 0 when the count is unknown; one worker is used then, so
  // `workers` leaves here as at least 1.
  int cores = static_cast<int>(std::thread::hardware_concurrency());
  settings.workers =
      readCount(readProfileValue(file, "Correu", "Treballadors"), cores > 0 ? cores : 1, 256);
  settings.connections = readCount(readProfileValue(file, "Correu", "Connexions"), 4, 64);
  settings.plainText = isYes(readProfileValue(file, "Correu", "TextPla"));
  settings.archive = isYes(readProfileValue(file, "Arxiu", "Desa"));

  // A file that gives no body leaves it empty; the check before mail reports it.
  settings.bodyCp850 = readMailBody(workFolder, rootFolder, "Text").textCp850;
  for (const char* key : kMailBodyKeys) {
    // Drops the four letters of "Text": "TextSPA" gives "SPA", and "Text" itself gives "", skipped
    // because it was read above. A key shorter than four characters would make substr throw.
    const std::string code = std::string(key).substr(4);
    if (code.empty()) continue;
    const MailBody body = readMailBody(workFolder, rootFolder, key);
    if (body.given && body.problem.empty()) settings.languageBodiesCp850[code] = body.textCp850;
  }
  settings.perMinute = readCount(readProfileValue(file, "Correu", "PerMinut"), 0, 1000000);
  settings.perDay = readCount(readProfileValue(file, "Correu", "PerDia"), 0, 100000000);
  // A run started twice within a day or two, or a week's mistake, is caught by default; 0 never.
  const std::string days = trimBlanks(readProfileValue(file, "Correu", "DiesRepeticio"));
  // readCount would turn a written 0 into the default, but here 0 has a meaning of its own. So a
  // missing value keeps 7, -3 becomes 0 and 5000 becomes 3650.
  if (!days.empty()) {
    const double n = readNumber(days);
    settings.repeatDays = n < 0 ? 0 : n > 3650 ? 3650 : static_cast<int>(n);
  }
  return settings;
}

std::string printDestination(const std::string& workFolder, const std::string& device) {
  std::string destination =
      trimBlanks(readProfileValue(workFolder + "QORPRINT.INI", "Impressores", device));
  // A key present with nothing after its "=" counts as no key.
  return destination.empty() ? trimBlanks(device) : destination;
}

}  // namespace qor
