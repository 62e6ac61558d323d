// formatDate on fuzzed packed dates, styles, components, languages and settings (Tumo.ini).
// Styles 0 and 1 always give a text of the fixed width the components make.
// Input: style (first byte, signed), components, language, Tumo.ini and the date, 0-separated.

#include <cstdint>
#include <string>
#include <vector>

#include "base/text.h"
#include "locale/date_format.h"
#include "settings/date_settings.h"
#include "testing/fuzz_input.h"
#include "testing/installation.h"

namespace {

bool has(const std::string& s, char upper) {
  for (char c : s) {
    if (qor::toUpperAscii(static_cast<unsigned char>(c)) == static_cast<unsigned char>(upper)) {
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 8192) return 0;
  const int16_t fuzzedStyle = static_cast<int8_t>(data[0]);
  std::vector<std::string> in = qor::fuzz::splitInput(data + 1, size - 1, 4);
  const std::string& components = in[0];
  const std::string& language = in[1];
  qor::testing::TempFolder dir;
  qor::testing::writeFile(dir.path() + "Tumo.ini", in[2]);
  const qor::DateFormatter dates(qor::readDateSettings(dir.path() + "Tumo.ini"));
  const std::string& date = in[3];
  for (int16_t style : {fuzzedStyle, int16_t{-1}, int16_t{0}, int16_t{1}, int16_t{2}}) {
    std::string text = dates.formatDate(date, style, components, language);
    if (style == 0 || style == 1) {
      long width = static_cast<long>(components.size()) - 1 +
                   (has(components, 'M') ? style + 2 : 0) + (has(components, 'A') ? 4 : 0) +
                   (has(components, 'D') ? 2 : 0);
      if (width >= 0) {
        qor::fuzz::require(text.size() == static_cast<size_t>(width),
                           "styles 0 and 1 have their fixed width");
      }
    }
    if (style == -1) qor::fuzz::require(text.size() == 10, "style -1 is yyyy-mm-dd");
  }
  return 0;
}
