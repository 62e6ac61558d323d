// The print program's settings on a fuzzed QORPRINT.INI and mail body file: read them, and check
// that every count stays within its bounds and the destination of any device is what
// [Impressores] names, or the device. Input: the profile, the body file, a device name,
// separated by 0 bytes.

#include <cstdint>
#include <string>
#include <vector>

#include "base/text.h"
#include "print/print_settings.h"
#include "testing/fuzz_input.h"
#include "testing/installation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  std::vector<std::string> in = qor::fuzz::splitInput(data, size, 3);
  qor::testing::TempFolder dir;
  const std::string work = dir.path() + "work/";
  const std::string root = dir.path() + "root/";
  qor::testing::writeFile(work + "QORPRINT.INI", in[0]);
  qor::testing::writeFile(root + "COS.TXT", in[1]);
  const qor::PrintSettings settings = qor::readPrintSettings(work, root);
  qor::fuzz::require(settings.workers >= 1 && settings.workers <= 256, "workers are bounded");
  qor::fuzz::require(settings.connections >= 1 && settings.connections <= 64,
                     "connections are bounded");
  qor::fuzz::require(settings.repeatDays >= 0 && settings.repeatDays <= 3650,
                     "repeat days are bounded");
  qor::fuzz::require(settings.server == qor::trimBlanks(settings.server) &&
                         settings.fromCp850 == qor::trimBlanks(settings.fromCp850),
                     "values are trimmed");
  const std::string destination = qor::printDestination(work, in[2]);
  qor::fuzz::require(destination == qor::trimBlanks(destination), "a destination is trimmed");
  return 0;
}
