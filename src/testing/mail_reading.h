#ifndef QOR_TESTING_MAIL_READING_H_
#define QOR_TESTING_MAIL_READING_H_

#include <string>
#include <string_view>
#include <vector>

// Reading mail messages back in tests, as a mail reader would, to check what was composed.
namespace qor::testing {

// Base64 text (line ends and blanks ignored) as bytes.
std::string decodeBase64(std::string_view text);

// A header value with its RFC 2047 "B" words of UTF-8 decoded; the blanks between two encoded
// words are dropped, as the RFC says.
std::string decodeHeader(std::string_view value);

struct MimePart {
  std::string headers;  // the part's header lines, CR LF ended
  std::string body;     // as it stands, still encoded
};

// The parts of a multipart message, by the boundary its Content-Type header names.
std::vector<MimePart> mimeParts(std::string_view message);

}  // namespace qor::testing

#endif  // QOR_TESTING_MAIL_READING_H_
