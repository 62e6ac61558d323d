/*
 * Corrects messages already filed in the outbox and reads the PDF back out of one. A name given by
 * the user is first resolved to a file and the state folder holding it; a refused message can then
 * get a new To address and return to the pending folder. The PDF extraction works on message text
 * alone and touches no files.
 */
#include "mail/message_corrections.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/error_text.h"
#include "platform/host_fs.h"
#include "platform/replacing_file.h"

namespace qor {

// Tries the folders in the order of `states`, so the first one holding the name wins. The outputs
// `name` and `state` are set only on success, `error` only on failure.
bool findOutboxMessage(const Outbox& outbox, const std::string& given,
                       const std::vector<MailState>& states, std::string* name, MailState* state,
                       std::string* error) {
  // Any directory part is dropped and the suffix added if absent, so "x/y/note" becomes
  // "note.eml".
  std::string base = given.substr(given.find_last_of('/') + 1);
  if (base.size() < 4 || base.compare(base.size() - 4, 4, ".eml") != 0) base += ".eml";
  std::string folders;
  for (MailState s : states) {
    folders += std::string(folders.empty() ? "" : ", ") + mailStateFolder(s) + "/";
    // An empty name has become ".eml" by now, so the leading dot test rejects it along with hidden
    // files.
    if (base[0] != '.' && ::access(outbox.path(s, base).c_str(), F_OK) == 0) {
      *name = base;
      *state = s;
      return true;
    }
  }
  *error = "\"" + given + "\" is no message in " + folders +
           " of the outbox correu/; give the name of an .eml file there";
  return false;
}

bool readdressRefused(const Outbox& outbox, const std::string& name,
                      const std::string& addressUtf8, std::string* error) {
  if (!plausibleMailAddress(addressUtf8)) {
    *error = "\"" + addressUtf8 + "\" is not a plausible mail address; give the corrected one";
    return false;
  }
  const std::string path = outbox.path(MailState::kRefused, name);
  std::string message;
  if (!outbox.read(MailState::kRefused, name, &message, error)) return false;
  // The To line of the header block; the rest of the message stays as it was.
  size_t at = message.compare(0, 4, "To: ") == 0 ? 0 : message.find("\r\nTo: ");
  const size_t headerEnd = message.find("\r\n\r\n");
  if (at == std::string::npos || at > headerEnd) {
    *error = path + ": has no To line; it is not a message of this outbox";
    return false;
  }
  // The match starts at the line break before the header, so step over its two characters.
  if (at != 0) at += 2;
  const size_t end = message.find("\r\n", at);
  message.replace(at, end - at, "To: " + addressUtf8);
  ReplacingFile file;
  if (!file.openHost(path, 0600)) {
    *error = file.error();
    return false;
  }
  file.write(message);
  if (!file.commit()) {
    *error = file.error();
    return false;
  }
  // The move comes after the commit, so the message enters the pending folder already carrying the
  // new address.
  if (!outbox.move(name, MailState::kRefused, MailState::kPending) ||
      !outbox.syncFolder(MailState::kPending)) {
    *error = path + ": cannot be moved to pendents/: " + errorText(errno);
    return false;
  }
  return true;
}

bool attachedPdf(std::string_view message, std::string* pdf) {
  const size_t type = message.find("Content-Type: application/pdf");
  if (type == std::string_view::npos) return false;
  const size_t start = message.find("\r\n\r\n", type);
  if (start == std::string_view::npos) return false;
  const size_t end = message.find("\r\n--", start + 4);
  std::string text;
  for (char c : message.substr(start + 4, end == std::string_view::npos ? end : end - start - 4)) {
    if (c != '\r' && c != '\n') text += c;
  }
  // With line breaks removed, padded base64 comes in groups of four characters, each decoding to
  // three bytes.
  if (text.size() % 4 != 0) return false;
  pdf->assign(text.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(pdf->data()),
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return false;
  // EVP_DecodeBlock counts the padding as bytes.
  size_t length = static_cast<size_t>(n);
  // Eight characters ending in "==" decode to a count of 6, and these two checks reduce it to 4.
  if (!text.empty() && text.back() == '=') --length;
  if (text.size() > 1 && text[text.size() - 2] == '=') --length;
  pdf->resize(length);
  return true;
}

}  // namespace qor
