#ifndef QOR_SETTINGS_MAIL_BODY_H_
#define QOR_SETTINGS_MAIL_BODY_H_

#include <string>

namespace qor {

// One body key of [Correu] in QORPRINT.INI (Text, TextCAT, TextGLG, TextOCI, TextSPA): the body
// itself, or the name of a file of the root folder that holds it. A value names a file when it
// has no blank or comma and holds a separator or ends with an extension (CORREU\COS.TXT,
// COS.TXT); any other value is the text. A file that is missing, empty, unreadable or outside
// the root folder is a problem, never a body: its messages get no text from it.
struct MailBody {
  std::string key;
  bool given = false;     // the key has a value that is not blank
  bool isFile = false;    // the value names a file
  std::string file;       // the value as written, when isFile
  std::string hostPath;   // where the file was looked for; empty when it leaves the root folder
  std::string textCp850;  // the body: the value, or the file's lines joined with CR LF
  std::string problem;    // why a named file gives no body ("is not found", ...); empty when it does
};

// The body key `key` as QORPRINT.INI of `workFolder` gives it; `rootFolder` as setUpSession
// gives it.
MailBody readMailBody(const std::string& workFolder, const std::string& rootFolder,
                      const std::string& key);

// True when a body value names a file rather than being the text (see MailBody).
bool namesBodyFile(const std::string& value);

// The body keys in the order they are looked at: the common Text, then one per language.
inline constexpr const char* kMailBodyKeys[] = {"Text", "TextCAT", "TextGLG", "TextOCI",
                                                "TextSPA"};

}  // namespace qor

#endif  // QOR_SETTINGS_MAIL_BODY_H_
