#include "mail/mail_message.h"

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/code_page.h"
#include "base/text.h"

namespace qor {
namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Base64 of `bytes`; with `lineLength` > 0, broken into lines of that many characters, each
// ended by CR LF.
std::string base64(std::string_view bytes, size_t lineLength) {
  std::string out;
  out.reserve(bytes.size() / 3 * 4 + bytes.size() / 48 * 2 + 8);
  size_t column = 0;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    if (n > 1) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (n > 2) v |= static_cast<unsigned char>(bytes[i + 2]);
    out += kBase64[(v >> 18) & 63];
    out += kBase64[(v >> 12) & 63];
    out += n > 1 ? kBase64[(v >> 6) & 63] : '=';
    out += n > 2 ? kBase64[v & 63] : '=';
    column += 4;
    if (lineLength > 0 && column >= lineLength) {
      out += "\r\n";
      column = 0;
    }
  }
  if (lineLength > 0 && column > 0) out += "\r\n";
  return out;
}

// Control bytes (CR and LF among them) become blanks, so no text can start a header of its own.
std::string withoutControls(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) c = ' ';
  }
  return out;
}

bool needsEncodedWords(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 128) return true;
  }
  return text.find("=?") != std::string_view::npos;
}

// A header value as RFC 2047 "B" words of UTF-8, each at most 75 characters, folded onto
// lines of their own; a multi-byte character is never split between two words.
std::string encodedWords(std::string_view utf8) {
  // 56 base64 characters, 68 with the markers: a word fits after "Subject: " on one line.
  constexpr size_t kBytesPerWord = 42;
  std::string out;
  size_t start = 0;
  while (start < utf8.size()) {
    size_t end = std::min(utf8.size(), start + kBytesPerWord);
    while (end < utf8.size() && end > start + 1 &&
           (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) {
      --end;
    }
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + base64(utf8.substr(start, end - start), 0) + "?=";
    start = end;
  }
  return out;
}

// The longest line a header may have, CR LF aside (RFC 5322): a server refuses a longer one.
constexpr size_t kMaxHeaderLine = 998;

// Plain ASCII folded before blanks so that lines stay within 78 characters where the words
// allow; `column` is where the value starts on its first line. A fold goes before a run of
// blanks and the word after it, so no line is ever blanks alone.
std::string foldedText(std::string_view text, size_t column) {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t word = text.find_first_not_of(' ', pos);
    if (word == std::string_view::npos) word = text.size();
    size_t next = text.find(' ', word);
    if (next == std::string_view::npos) next = text.size();
    const std::string_view piece = text.substr(pos, next - pos);
    if (column + piece.size() > 78 && !out.empty() && piece.front() == ' ') {
      out += "\r\n";
      column = 0;
    }
    out += piece;
    column += piece.size();
    pos = next;
  }
  return out;
}

// True when every line of `folded` fits a header line, the first one after `column` bytes.
bool fitsHeaderLines(std::string_view folded, size_t column) {
  size_t start = 0;
  for (;;) {
    const size_t end = std::min(folded.find("\r\n", start), folded.size());
    if (column + end - start > kMaxHeaderLine) return false;
    if (end == folded.size()) return true;
    start = end + 2;
    column = 0;
  }
}

// A word too long for one line (or a run of blanks as long) is no plain text: encoded words are
// each short and folded onto lines of their own, and a reader joins them back exactly.
std::string headerText(std::string_view utf8, size_t column) {
  if (needsEncodedWords(utf8)) return encodedWords(utf8);
  std::string folded = foldedText(utf8, column);
  return fitsHeaderLines(folded, column) ? folded : encodedWords(utf8);
}

bool isAtext(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-/=?^_`{|}~").find(static_cast<char>(c)) !=
         std::string_view::npos;
}

// "Name <address>" with the name encoded or quoted as it needs; the address alone without one.
std::string mailbox(std::string_view from) {
  const std::string address = senderAddress(from);
  const size_t open = from.find('<');
  const std::string name = open == std::string_view::npos
                               ? std::string()
                               : trimBlanks(withoutControls(from.substr(0, open)));
  if (name.empty()) return address;
  if (needsEncodedWords(name) || name.size() > kMaxHeaderLine / 2) {
    return encodedWords(name) + " <" + address + ">";
  }
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\" <" + address + ">";
}

std::string randomHex(size_t bytes) {
  std::random_device device;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < bytes; ++i) {
    const unsigned v = device() & 0xFF;
    out += kHex[v >> 4];
    out += kHex[v & 15];
  }
  return out;
}

std::string dateHeader() {
  const time_t now = ::time(nullptr);
  struct tm local;
  ::localtime_r(&now, &local);
  char buffer[64];
  ::strftime(buffer, sizeof buffer, "%a, %d %b %Y %H:%M:%S %z", &local);
  return buffer;
}

// Text as the body of a text/plain part: every line end CR LF, the last line ended too.
std::string canonicalText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += "\r\n";
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (text[i] == '\n') {
      out += "\r\n";
    } else {
      out += text[i];
    }
  }
  if (!out.empty() && out.back() != '\n') out += "\r\n";
  return out;
}

// The name an attachment is saved under: no folders, no controls, no quotes.
std::string attachmentFileName(std::string_view name) {
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  std::string out;
  for (char c : withoutControls(name)) {
    if (c != '"') out += c;
  }
  out = trimBlanks(out);
  return out.empty() ? "document.pdf" : out;
}

// The Content-Type and Content-Disposition parameters naming the attachment: a quoted name
// when it is plain ASCII, else RFC 2231 for the file name and an encoded word for the old
// "name" parameter that some readers still show.
std::string attachmentHeaders(const std::string& name) {
  // A plain name longer than this goes as RFC 2231 sections too, so no line is ever too long.
  constexpr size_t kPlainNameMax = 200;
  bool plain = name.size() <= kPlainNameMax;
  for (unsigned char c : name) {
    if (c >= 128 || c == '\\') plain = false;
  }
  if (plain) {
    return "Content-Type: application/pdf; name=\"" + name +
           "\"\r\nContent-Disposition: attachment; filename=\"" + name + "\"\r\n";
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  // The percent-encoded name in sections of at most 60 characters, each of whole characters
  // (RFC 2231 continuations), so that each goes on a short line of its own.
  constexpr size_t kSectionMax = 60;
  std::vector<std::string> sections(1);
  for (size_t i = 0; i < name.size();) {
    size_t end = i + 1;
    // A character is at most four bytes, whatever follows a byte that is no UTF-8 lead.
    while (end < name.size() && end < i + 4 &&
           (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) {
      ++end;
    }
    std::string piece;
    for (; i < end; ++i) {
      const unsigned char c = static_cast<unsigned char>(name[i]);
      // RFC 2231 attribute characters: a token's characters less "*", "'" and "%".
      if ((isAtext(c) || c == '.') && c != '%' && c != '\'' && c != '*' && c != '/' &&
          c != '=' && c != '?' && c != '{' && c != '}') {
        piece += static_cast<char>(c);
      } else {
        piece += '%';
        piece += kHex[c >> 4];
        piece += kHex[c & 15];
      }
    }
    if (!sections.back().empty() && sections.back().size() + piece.size() > kSectionMax) {
      sections.emplace_back();
    }
    sections.back() += piece;
  }
  std::string out = "Content-Type: application/pdf;\r\n name=\"" + encodedWords(name) +
                    "\"\r\nContent-Disposition: attachment;\r\n";
  if (sections.size() == 1) return out + " filename*=UTF-8''" + sections[0] + "\r\n";
  for (size_t k = 0; k < sections.size(); ++k) {
    out += " filename*" + std::to_string(k) + "*=" + (k == 0 ? "UTF-8''" : "") + sections[k] +
           (k + 1 < sections.size() ? ";\r\n" : "\r\n");
  }
  return out;
}

constexpr std::string_view kDocumentHeader = "X-Qor-Document: ";

// Bytes that could end or split the value, and every byte outside printable ASCII, as %XX.
std::string percentEncoded(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (c > 32 && c < 127 && c != '%' && c != ';' && c != '=') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string percentDecoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
        hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The X-Qor-Document header of percent-encoded `items`, an item a folded line; a long value is
// cut into sections "name*0=", "name*1=" (as RFC 2231 continues a parameter), never inside a
// %XX, so that no line passes 78 characters however long the description.
std::string documentHeader(const std::vector<std::pair<std::string_view, std::string>>& items) {
  constexpr size_t kSectionMax = 60;
  std::string out(kDocumentHeader);
  bool first = true;
  for (const auto& [name, value] : items) {
    std::vector<std::string_view> sections;
    size_t start = 0;
    do {
      size_t end = std::min(value.size(), start + kSectionMax);
      if (end < value.size() && value[end - 1] == '%') {
        end -= 1;
      } else if (end < value.size() && value[end - 2] == '%') {
        end -= 2;
      }
      sections.push_back(std::string_view(value).substr(start, end - start));
      start = end;
    } while (start < value.size());
    for (size_t k = 0; k < sections.size(); ++k) {
      if (!first) out += ";\r\n ";
      first = false;
      out += name;
      if (sections.size() > 1) out += "*" + std::to_string(k);
      out += "=";
      out += sections[k];
    }
  }
  return out + "\r\n";
}

}  // namespace

DocumentFacts takeDocumentFacts(std::string* message) {
  DocumentFacts facts;
  if (message->compare(0, kDocumentHeader.size(), kDocumentHeader) != 0) return facts;
  // The header goes on over the lines that start with a blank (and was one line once).
  size_t end = message->find("\r\n");
  while (end != std::string::npos && end + 2 < message->size() &&
         ((*message)[end + 2] == ' ' || (*message)[end + 2] == '\t')) {
    end = message->find("\r\n", end + 2);
  }
  if (end == std::string::npos) return facts;
  const std::string_view value =
      std::string_view(*message).substr(kDocumentHeader.size(), end - kDocumentHeader.size());
  std::string pages, archive, description;  // percent-encoded, sections joined
  size_t start = 0;
  while (start <= value.size()) {
    size_t stop = value.find(';', start);
    if (stop == std::string_view::npos) stop = value.size();
    std::string_view item = value.substr(start, stop - start);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t' ||
                             item.front() == '\r' || item.front() == '\n')) {
      item.remove_prefix(1);
    }
    const size_t equals = item.find('=');
    if (equals != std::string_view::npos) {
      std::string_view name = item.substr(0, equals);
      name = name.substr(0, name.find('*'));
      const std::string_view text = item.substr(equals + 1);
      if (name == "pages") pages += text;
      if (name == "archive") archive += text;
      if (name == "description") description += text;
    }
    start = stop + 1;
  }
  facts.pagesDigest = percentDecoded(pages);
  facts.archivePath = percentDecoded(archive);
  facts.description = percentDecoded(description);
  message->erase(0, end + 2);
  return facts;
}


std::string headerValue(std::string_view message, std::string_view name) {
  size_t pos = 0;
  while (pos < message.size()) {
    size_t end = message.find("\r\n", pos);
    if (end == std::string_view::npos) end = message.size();
    const std::string_view line = message.substr(pos, end - pos);
    if (line.empty()) break;  // the end of the header block
    if (line.size() > name.size() && line[name.size()] == ':' &&
        equalsIgnoreAsciiCase(line.substr(0, name.size()), name)) {
      std::string value(line.substr(name.size() + 1));
      // Folded continuation lines start with a blank or a tab.
      while (end + 2 < message.size() && (message[end + 2] == ' ' || message[end + 2] == '\t')) {
        const size_t next = message.find("\r\n", end + 2);
        const size_t stop = next == std::string_view::npos ? message.size() : next;
        value += message.substr(end + 2, stop - end - 2);
        end = stop;
      }
      return trimBlanks(value);
    }
    pos = end + 2;
  }
  return "";
}

std::string composeMessage(const MailDocument& document, const MailSettings& settings,
                           std::string* error) {
  static const Cp850ToUtf8 kCp850;
  const std::string to = kCp850.convert(trimBlanks(document.addressCp850));
  // One with accents is written as it is (RFC 6532); the sender makes it what its server takes.
  if (!plausibleMailAddress(to, AddressCharacters::kInternational)) {
    *error = "'" + withoutControls(to) + "' is not a plausible mail address";
    return "";
  }
  const std::string from = senderAddress(settings.from);
  if (!plausibleMailAddress(from)) {
    *error = from.empty() ? "no sender address: set [Correu] Remitent"
                          : "the sender '" + withoutControls(from) +
                                "' is not a plausible mail address: correct [Correu] Remitent";
    return "";
  }
  const std::string subject =
      trimBlanks(withoutControls(kCp850.convert(document.descriptionCp850)));
  const std::string boundary = "=_qor_" + randomHex(12);
  const std::string name = attachmentFileName(document.attachmentName);

  std::string message;
  message.reserve(document.pdf.size() * 4 / 3 + document.pdf.size() / 38 +
                  settings.bodyUtf8.size() * 2 + 1024);
  if (!document.pagesDigest.empty()) {
    message += documentHeader({{"pages", percentEncoded(document.pagesDigest)},
                               {"archive", percentEncoded(document.archivePath)},
                               {"description", percentEncoded(subject)}});
  }
  message += "From: " + mailbox(settings.from) + "\r\n";
  message += "To: " + to + "\r\n";
  message += "Subject: " + headerText(subject, 9) + "\r\n";
  message += "Date: " + dateHeader() + "\r\n";
  message += "Message-ID: <" + randomHex(16) + "@" + from.substr(from.find('@') + 1) + ">\r\n";
  message += "MIME-Version: 1.0\r\n";
  message += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n";
  message += "\r\n";
  message += "--" + boundary + "\r\n";
  message += "Content-Type: text/plain; charset=UTF-8\r\n";
  message += "Content-Transfer-Encoding: base64\r\n\r\n";
  auto own = settings.languageBodiesUtf8.find(document.language);
  const std::string& body =
      own != settings.languageBodiesUtf8.end() ? own->second : settings.bodyUtf8;
  message += base64(canonicalText(body), 76);
  message += "--" + boundary + "\r\n";
  message += attachmentHeaders(name);
  message += "Content-Transfer-Encoding: base64\r\n\r\n";
  message += base64(document.pdf, 76);
  message += "--" + boundary + "--\r\n";
  return message;
}

}  // namespace qor
