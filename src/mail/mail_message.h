#ifndef QOR_MAIL_MAIL_MESSAGE_H_
#define QOR_MAIL_MAIL_MESSAGE_H_

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/mail_address.h"

namespace qor {

// How documents are mailed: the [Correu] settings of the print program.
struct MailSettings {
  std::string server;           // smtp:// or smtps:// URL; empty: a dry run, nothing is sent
  std::string from;             // UTF-8: "address" or "Name <address>"
  std::string bodyUtf8;         // the text of every message without a body of its language
  std::map<std::string, std::string> languageBodiesUtf8;  // by language code: "CAT" -> text
  std::string credentialsFile;  // host path of a file with the user and the password; may be empty
  int connections = 4;          // SMTP connections used at once
  // Letters may go in clear to an smtp:// server elsewhere that offers no STARTTLS (a relay of a
  // trusted network); a password never does.
  bool plainText = false;
  // A message whose recipient had the same pages (the record of what was sent says so) within
  // this many days is not sent but kept as a repeat; 0: never. With sendRepeats it is sent.
  int repeatDays = 0;
  bool sendRepeats = false;
  // The pace the provider allows: messages in any minute and in one local day; 0: no limit.
  int perMinute = 0;
  int perDay = 0;
  double paceMinuteSeconds = 60;  // the length of that minute (tests shorten it)
  // The pauses, in seconds, before each new try of a message the server asked to slow down
  // (421, 451, 452); when they are spent, the message stays pending.
  std::vector<double> slowDownPauses = {5, 15, 45};
};

// One document to mail, as the spool's SEND line and the renderer give it.
struct MailDocument {
  std::string addressCp850;
  std::string descriptionCp850;
  std::string attachmentName;  // UTF-8; empty gives "document.pdf"
  std::string pdf;
  // The same for the same document of a spool of the same bytes, whatever its file's times or
  // copies (see messageKey); the outbox names the message after it. Empty: a new name each time.
  std::string key;
  // For the record of what was sent: the digest of the document's pages (documentDigest) and
  // its archive path in UTF-8. Kept in the outbox's copy of the message, never sent.
  std::string pagesDigest;
  std::string archivePath;
  // The code of the language section the letter prints in ("CAT"); empty when not known. Its
  // body is the settings' body of that language, else the common one.
  std::string language;
};

// What the outbox's copy of a message says about its document beyond the message itself.
struct DocumentFacts {
  std::string pagesDigest, archivePath, description;  // UTF-8
};

// Builds one MIME message (RFC 5322 + MIME), CR LF throughout: To the address, Subject the
// description, the body as text, the PDF attached under attachmentName. With a pagesDigest, a
// first line X-Qor-Document keeps the document's facts for the record of what was sent
// (takeDocumentFacts removes it before the message goes to a server). Code page 850 text
// becomes UTF-8; headers that need it are encoded as RFC 2047 words. Returns the empty string,
// with `error` set, when the address or the sender is not a plausible mail address.
std::string composeMessage(const MailDocument& document, const MailSettings& settings,
                           std::string* error);

// Removes the X-Qor-Document line that composeMessage put first, and gives what it says; a
// message without one is left as it is, and gives empty facts.
DocumentFacts takeDocumentFacts(std::string* message);

// The value of the first header `name` (case-insensitive) of a message, unfolded; empty when it
// has none.
std::string headerValue(std::string_view message, std::string_view name);

}  // namespace qor

#endif  // QOR_MAIL_MAIL_MESSAGE_H_
