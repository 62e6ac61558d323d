// MIME building and header encoding on fuzzed values: compose a message from a fuzzed address,
// description, attachment name, sender and body, and check that it holds only the headers it
// writes, that no header line is longer than a server takes or blanks alone, that To reads back
// as the address, and that the subject decodes back to the description. Input: address,
// description (code page 850), attachment name, sender, body (UTF-8), separated by 0 bytes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/code_page.h"
#include "base/text.h"
#include "mail/mail_message.h"
#include "testing/fuzz_input.h"
#include "testing/mail_reading.h"

namespace {

// The header names composeMessage writes, for the message and for its parts.
bool knownHeader(std::string_view line) {
  static constexpr std::string_view kNames[] = {
      "From:", "To:", "Subject:", "Date:", "Message-ID:", "MIME-Version:", "Content-Type:",
      "Content-Transfer-Encoding:", "Content-Disposition:", "X-Qor-Document:"};
  for (std::string_view name : kNames) {
    if (line.substr(0, name.size()) == name) return true;
  }
  return false;
}

void checkHeaderBlock(std::string_view block) {
  size_t start = 0;
  for (size_t end; (end = block.find("\r\n", start)) != std::string_view::npos; start = end + 2) {
    const std::string_view line = block.substr(start, end - start);
    if (line.empty()) break;
    qor::fuzz::require(line.size() <= 998, "no header line is over 998 bytes");
    qor::fuzz::require(line.find_first_not_of(" \t") != std::string_view::npos,
                       "no header line is blanks alone");
    qor::fuzz::require(line.front() == ' ' || line.front() == '\t' || knownHeader(line),
                       "every header is one the composer writes");
    qor::fuzz::require(line.find('\r') == std::string_view::npos &&
                           line.find('\n') == std::string_view::npos,
                       "no lone line end in a header");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  std::vector<std::string> in = qor::fuzz::splitInput(data, size, 5);
  qor::MailDocument document;
  document.addressCp850 = in[0];
  document.descriptionCp850 = in[1];
  document.attachmentName = in[2];
  document.pdf = "%PDF-1.4 fuzz";
  qor::MailSettings settings;
  settings.from = in[3].empty() ? std::string("Oficina <oficina@exemple.cat>") : in[3];
  settings.bodyUtf8 = in[4];
  std::string error;
  const std::string message = qor::composeMessage(document, settings, &error);
  if (message.empty()) {
    qor::fuzz::require(!error.empty(), "a message not composed says why");
    return 0;
  }
  checkHeaderBlock(message);
  // The test reader takes the first boundary="..." it meets, which a subject may hold too.
  const size_t multipart = message.find("\r\nContent-Type: multipart/mixed; boundary=\"");
  if (multipart != std::string::npos && message.find("boundary=\"") == multipart + 33) {
    const std::vector<qor::testing::MimePart> parts = qor::testing::mimeParts(message);
    qor::fuzz::require(parts.size() == 2, "a text part and the attachment");
    for (const qor::testing::MimePart& part : parts) checkHeaderBlock(part.headers);
  }
  static const qor::Cp850ToUtf8 kCp850;
  qor::fuzz::require(qor::headerValue(message, "To") == kCp850.convert(qor::trimBlanks(in[0])),
                     "To is the address");
  qor::fuzz::require(qor::plausibleMailAddress(qor::headerValue(message, "To"),
                                               qor::AddressCharacters::kInternational),
                     "To is a plausible address");
  // The description, its controls as blanks and its outer blanks trimmed, is the subject.
  std::string subject = kCp850.convert(in[1]);
  for (char& c : subject) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  }
  subject = qor::trimBlanks(subject);
  if (subject.find("=?") == std::string::npos) {
    qor::fuzz::require(qor::testing::decodeHeader(qor::headerValue(message, "Subject")) == subject,
                       "the subject reads back as the description");
  }
  return 0;
}
