#ifndef QOR_TESTING_FUZZ_INPUT_H_
#define QOR_TESTING_FUZZ_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qor::fuzz {

// A fuzz input cut into `count` pieces at the byte 0: every piece but the last ends at the next
// 0 byte, and the last takes the rest of the input, 0 bytes included. Missing pieces are empty.
// So one input can carry a profile, a data source and a template at once.
std::vector<std::string> splitInput(const uint8_t* data, size_t size, size_t count);

// Stops the process with a fuzzer-visible crash when a property of the system does not hold.
void require(bool holds, const char* what);

}  // namespace qor::fuzz

#endif  // QOR_TESTING_FUZZ_INPUT_H_
