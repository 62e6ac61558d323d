/*
 * Undoes the encodings and the multipart layout of a mail message so that a test can look at the
 * plain contents. mimeParts cuts a message into headers and bodies but decodes neither. A base64
 * body then goes to decodeBase64 and a header value to decodeHeader, which uses decodeBase64 for
 * its encoded words.
 */
#include "testing/mail_reading.h"

#include <cstdint>

namespace qor::testing {

std::string decodeBase64(std::string_view text) {
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') {
      v = c - 'A';
    } else if (c >= 'a' && c <= 'z') {
      v = c - 'a' + 26;
    } else if (c >= '0' && c <= '9') {
      v = c - '0' + 52;
    } else if (c == '+') {
      v = 62;
    } else if (c == '/') {
      v = 63;
    } else {
      continue;
    }
    // Six bits come in per letter, and a byte goes out once eight are there. For "TQ==", T is 19
    // and Q is 16, so bits is 1232 and count 12; shifted right by 4 that is 77, "M". The four bits
    // left over are dropped.
    bits = (bits << 6) | static_cast<uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

std::string decodeHeader(std::string_view value) {
  std::string out;
  std::string blanks;
  bool lastWasWord = false;
  size_t pos = 0;
  while (pos < value.size()) {
    if (value.compare(pos, 10, "=?UTF-8?B?") == 0) {
      const size_t end = value.find("?=", pos + 10);
      if (end != std::string_view::npos) {
        // Blanks are held back until it is known what follows them: after plain text they are
        // kept, after another encoded word they vanish.
        if (!lastWasWord) out += blanks;
        blanks.clear();
        out += decodeBase64(value.substr(pos + 10, end - pos - 10));
        pos = end + 2;
        lastWasWord = true;
        continue;
      }
    }
    const char c = value[pos++];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      blanks += c == '\r' || c == '\n' ? "" : " ";
      continue;
    }
    out += blanks;
    blanks.clear();
    out += c;
    lastWasWord = false;
  }
  return out;
}

std::vector<MimePart> mimeParts(std::string_view message) {
  std::vector<MimePart> parts;
  const size_t key = message.find("boundary=\"");
  if (key == std::string_view::npos) return parts;
  const size_t end = message.find('"', key + 10);
  const std::string delimiter = "\r\n--" + std::string(message.substr(key + 10, end - key - 10));
  size_t pos = message.find(delimiter);
  while (pos != std::string_view::npos) {
    pos += delimiter.size();
    if (message.compare(pos, 2, "--") == 0) break;
    const size_t headersStart = pos + 2;
    const size_t headersEnd = message.find("\r\n\r\n", headersStart);
    const size_t next = message.find(delimiter, headersStart);
    // A part counts only when another delimiter follows it, so the last part of a cut-off message
    // is left out.
    if (headersEnd == std::string_view::npos || next == std::string_view::npos) break;
    MimePart part;
    part.headers = std::string(message.substr(headersStart, headersEnd + 2 - headersStart));
    // The delimiter is searched with its leading CR LF; next + 2 keeps those two bytes in the
    // body.
    part.body = std::string(message.substr(headersEnd + 4, next + 2 - headersEnd - 4));
    parts.push_back(part);
    pos = next;
  }
  return parts;
}

}  // namespace qor::testing
