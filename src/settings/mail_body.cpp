/*
 * Decides whether a mail body key holds the text itself or names a file, and in the second case
 * loads that file. readMailBody hands the raw profile value to namesBodyFile, confines a named
 * path to the root folder, then reads it line by line. A failure comes back in the result's
 * problem field, with the text left empty.
 */
#include "settings/mail_body.h"

#include <optional>

#include "base/line_reader.h"
#include "base/text.h"
#include "platform/confined_path.h"
#include "platform/host_fs.h"
#include "settings/profile_file.h"

namespace qor {
namespace {

bool isAlphanumeric(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

bool namesBodyFile(const std::string& value) {
  const std::string name = trimBlanks(value);
  if (name.empty() || name.find_first_of(" ,\t") != std::string::npos) return false;
  if (name.find_first_of("\\/") != std::string::npos) return true;
  // The last dot needs a name before it and one to four letters or digits after it: COS.TXT has
  // three, while "Hola." has none and stays text.
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  const size_t extension = name.size() - dot - 1;
  if (extension < 1 || extension > 4) return false;
  for (size_t i = dot + 1; i < name.size(); ++i) {
    if (!isAlphanumeric(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

MailBody readMailBody(const std::string& workFolder, const std::string& rootFolder,
                      const std::string& key) {
  MailBody body;
  body.key = key;
  const std::string value = readProfileValue(workFolder + "QORPRINT.INI", "Correu", key);
  body.given = !trimBlanks(value).empty();
  if (!namesBodyFile(value)) {
    body.textCp850 = value;
    return body;
  }
  body.isFile = true;
  body.file = trimBlanks(value);
  const std::optional<std::string> path = pathInside(rootFolder, rootFolder + body.file);
  if (!path) {
    body.problem = "lies outside the root folder";
    return body;
  }
  // Set before the file is opened, so a file that is not found still carries the place searched.
  body.hostPath = hostPathForLookup(*path);
  LineReader reader;
  if (!reader.open(*path)) {
    body.problem = reader.missing() ? "is not found" : "cannot be read";
    return body;
  }
  std::string line;
  bool blank = true;
  while (reader.readLine(&line)) {
    if (!trimBlanks(line).empty()) blank = false;
    body.textCp850 += line;
    body.textCp850 += "\r\n";
  }
  if (reader.failed()) {
    body.problem = "cannot be read";
  } else if (blank) {
    body.problem = "is empty";
  }
  // Drops lines gathered before a read error, and the bare line ends of a blank file.
  if (!body.problem.empty()) body.textCp850.clear();
  return body;
}

}  // namespace qor
