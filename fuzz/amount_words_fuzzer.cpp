// amountInWords on fuzzed amounts, modes and languages. The amount is the first eight bytes as
// a double (so NaN, infinities and huge values come in) when the first byte is odd, else the
// number read from the first piece of text. The text never starts or ends with a blank.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/text.h"
#include "locale/amount_words.h"
#include "testing/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  double amount = 0;
  std::vector<std::string> in;
  if ((data[0] & 1) != 0 && size >= 9) {
    std::memcpy(&amount, data + 1, sizeof amount);
    in = qor::fuzz::splitInput(data + 9, size - 9, 2);
  } else {
    std::vector<std::string> all = qor::fuzz::splitInput(data + 1, size - 1, 3);
    amount = qor::readNumber(all[0]);
    in = {all[1], all[2]};
  }
  const std::string& mode = in[0];
  const std::string language = in[1].substr(0, 3);
  for (const std::string& m : {mode, std::string("m"), std::string("f"), std::string("p"),
                               std::string("x"), std::string()}) {
    std::string words = qor::amountInWords(amount, m, language);
    qor::fuzz::require(words.empty() || (words.front() != ' ' && words.back() != ' '),
                       "no blank at either end of the words");
  }
  return 0;
}
