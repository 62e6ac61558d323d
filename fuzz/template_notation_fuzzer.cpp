// The template notation on fuzzed bytes: the text decodeTemplate() makes shows no control byte
// but the line break, and encodeTemplate() gives back exactly the bytes it came from. The same
// input read as an edited text either fails to encode or gives bytes that survive the round trip.

#include <cstdint>
#include <string>

#include "base/code_page.h"
#include "convert/character_set.h"
#include "convert/template_notation.h"
#include "testing/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qor::Cp850ToUtf8* toUtf8 = new qor::Cp850ToUtf8();
  static qor::Cp850Converter* fromUtf8 = [] {
    auto* converter = new qor::Cp850Converter();
    std::string error;
    qor::fuzz::require(converter->open(qor::InputEncoding::kUtf8, false, &error),
                       "iconv converts UTF-8 into code page 850");
    return converter;
  }();
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  const std::string text = qor::decodeTemplate(bytes, *toUtf8);
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    qor::fuzz::require((u >= 32 && u != 127) || u == '\n', "the text shows no control byte");
  }
  std::string back;
  qor::ImportMessages messages;
  qor::fuzz::require(qor::encodeTemplate(text, *fromUtf8, &back, &messages),
                     "a decoded template encodes");
  qor::fuzz::require(back == bytes, "encoding the decoded text gives back the template");

  std::string encoded;
  qor::ImportMessages editMessages;
  if (qor::encodeTemplate(bytes, *fromUtf8, &encoded, &editMessages)) {
    std::string again;
    qor::ImportMessages againMessages;
    qor::fuzz::require(qor::encodeTemplate(qor::decodeTemplate(encoded, *toUtf8), *fromUtf8, &again,
                                           &againMessages) &&
                           again == encoded,
                       "an encoded text survives the round trip");
  } else {
    qor::fuzz::require(editMessages.errorCount() > 0, "a failed encoding says why");
  }
  return 0;
}
