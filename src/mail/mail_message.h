#ifndef QOR_MAIL_MAIL_MESSAGE_H_
#define QOR_MAIL_MAIL_MESSAGE_H_

#include <string>
#include <string_view>

namespace qor {

// How documents are mailed: the [Correu] settings of the print program.
struct MailSettings {
  std::string server;           // smtp:// or smtps:// URL; empty: a dry run, nothing is sent
  std::string from;             // UTF-8: "address" or "Name <address>"
  std::string bodyUtf8;         // the text of every message
  std::string credentialsFile;  // host path of a file with the user and the password; may be empty
  int connections = 4;          // SMTP connections used at once
};

// One document to mail, as the spool's SEND line and the renderer give it.
struct MailDocument {
  std::string addressCp850;
  std::string descriptionCp850;
  std::string attachmentName;  // UTF-8; empty gives "document.pdf"
  std::string pdf;
  // The same for the same document of the same spool, and new for each merge run (see
  // messageKey); the outbox names the message after it. Empty: a new name each time.
  std::string key;
};

// Builds one MIME message (RFC 5322 + MIME), CR LF throughout: To the address, Subject the
// description, the body as text, the PDF attached under attachmentName. Code page 850 text
// becomes UTF-8; headers that need it are encoded as RFC 2047 words. Returns the empty string,
// with `error` set, when the address or the sender is not a plausible mail address.
std::string composeMessage(const MailDocument& document, const MailSettings& settings,
                           std::string* error);

// True for an address of the form local@domain that a mail server can be given as it is: ASCII
// only, a dot-atom local part of at most 64 bytes, a domain of at least two labels of letters,
// digits and hyphens, 254 bytes in all. Blanks, quotes, brackets and control bytes are refused,
// so an address can never add a header or a command.
bool plausibleMailAddress(std::string_view addressUtf8);

// The address part of a sender setting: what stands between "<" and ">", else the whole of it,
// without surrounding blanks.
std::string senderAddress(std::string_view from);

// The value of the first header `name` (case-insensitive) of a message, unfolded; empty when it
// has none.
std::string headerValue(std::string_view message, std::string_view name);

}  // namespace qor

#endif  // QOR_MAIL_MAIL_MESSAGE_H_
