// The outbox's message reader on a fuzzed .eml file, as a sending run reads one from pendents/:
// read it whole, take the document's facts off its first line, and read To, From and
// Message-ID. Checks that the facts line is taken off only when it is there, that the header
// values hold no line end, and that an address taken for sending is a plausible one with no
// blank or control in it. Input: the message file.

#include <cstdint>
#include <string>

#include "mail/mail_message.h"
#include "platform/host_fs.h"
#include "testing/fuzz_input.h"
#include "testing/installation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  qor::testing::TempFolder dir;
  const std::string file = dir.path() + "20261220-000000-1-00000001.eml";
  qor::testing::writeFile(file, std::string(reinterpret_cast<const char*>(data), size));
  std::string message;
  qor::fuzz::require(qor::readWholeFile(file, &message) && message.size() == size,
                     "the message is read whole");
  const std::string before = message;
  const qor::DocumentFacts facts = qor::takeDocumentFacts(&message);
  qor::fuzz::require(message.size() <= before.size() &&
                         before.compare(before.size() - message.size(), message.size(),
                                        message) == 0,
                     "only a first line is taken off");
  if (before.rfind("X-Qor-Document: ", 0) != 0) {
    qor::fuzz::require(message == before, "a message without the facts line stays whole");
  }
  for (const char* name : {"To", "From", "Message-ID", "Subject"}) {
    const std::string value = qor::headerValue(message, name);
    qor::fuzz::require(value.find("\r\n") == std::string::npos, "a header value holds no line end");
  }
  for (const char* name : {"To", "From"}) {
    const std::string address = qor::senderAddress(qor::headerValue(message, name));
    if (qor::plausibleMailAddress(address)) {
      for (unsigned char c : address) {
        qor::fuzz::require(c > 32 && c < 127 && c != '<' && c != '>' && c != ',',
                           "a plausible address can add no recipient or command");
      }
    }
  }
  (void)facts;
  return 0;
}
