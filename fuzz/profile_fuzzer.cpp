// The profile reader and writer on a fuzzed file: read a key, write it, and check that the
// writer left no temporary file, that the key reads back as written, and that writing the same
// value again changes nothing. Input: section, key, value and the file, separated by 0 bytes.

#include <cstdint>
#include <string>
#include <vector>

#include "settings/profile_file.h"
#include "testing/faults.h"
#include "testing/fuzz_input.h"
#include "testing/installation.h"

namespace {

// Names and values that the format can hold, so that what is written must read back.
bool plainName(const std::string& s) {
  if (s.empty() || s.front() == ' ' || s.back() == ' ' || s.front() == '[') return false;
  for (char c : s) {
    if (c == ';' || c == '=' || c == ']' || c == '\r' || c == 26) return false;
  }
  return true;
}

bool plainValue(const std::string& s) {
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return false;
  for (char c : s) {
    if (c == ';' || c == '\r' || c == 26) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  std::vector<std::string> in = qor::fuzz::splitInput(data, size, 4);
  const std::string& section = in[0];
  const std::string& key = in[1];
  const std::string& value = in[2];

  qor::testing::TempFolder dir;
  const std::string file = dir.path() + "QORPRINT.INI";
  qor::testing::writeFile(file, in[3]);

  (void)qor::readProfileValue(file, section, key);
  qor::writeProfileValue(file, section, key, value);
  qor::fuzz::require(
      qor::testing::folderEntries(dir.path()) == std::vector<std::string>{"QORPRINT.INI"},
      "the writer leaves only the profile in its folder");
  if (plainName(section) && plainName(key) && plainValue(value)) {
    qor::fuzz::require(qor::readProfileValue(file, section, key) == value,
                       "a written value reads back");
  }
  // A value holding a line end or the end-of-data byte makes lines of its own.
  if (plainName(section) && plainName(key) && value.find_first_of("\r\x1a") == std::string::npos) {
    const std::string once = qor::testing::readFile(file);
    qor::writeProfileValue(file, section, key, value);
    qor::fuzz::require(qor::testing::readFile(file) == once, "writing the same value is stable");
  }
  return 0;
}
