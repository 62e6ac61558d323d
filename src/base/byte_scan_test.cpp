#include "base/byte_scan.h"

#include <gtest/gtest.h>

#include <string>

namespace qor {
namespace {

// Against plain loops, for every byte value at every place of texts up to three words long,
// among bytes of every value, so that no neighbour carries into a byte's test.
TEST(ByteScanTest, FindsExactlyTheBytesOfEachClass) {
  for (size_t length = 0; length <= 24; ++length) {
    for (size_t at = 0; at <= length; ++at) {
      for (int value = 0; value < 256; ++value) {
        std::string text;
        for (size_t i = 0; i < length; ++i) text += static_cast<char>((i * 37 + value) % 256);
        if (at < length) text[at] = static_cast<char>(value);
        size_t below = 0;
        size_t firstAttribute = text.size();
        for (size_t i = 0; i < text.size(); ++i) {
          const unsigned char b = static_cast<unsigned char>(text[i]);
          below += b < 32;
          if (b >= 16 && b <= 18 && firstAttribute == text.size()) firstAttribute = i;
        }
        ASSERT_EQ(countBelowBlank(text), below) << length << " " << at << " " << value;
        ASSERT_EQ(anyBelowBlank(text), below > 0) << length << " " << at << " " << value;
        ASSERT_EQ(findAttribute(text), firstAttribute) << length << " " << at << " " << value;
      }
    }
  }
}

// The byte wherever it stands, inline or past the inline part, and none at all.
TEST(ByteScanTest, FindsTheFirstOfOneByteAcrossTheInlinePart) {
  for (size_t inlineBytes : {size_t{0}, size_t{16}, size_t{64}, SIZE_MAX}) {
    for (size_t size : {size_t{0}, size_t{15}, size_t{16}, size_t{17}, size_t{64}, size_t{130}}) {
      for (size_t at = 0; at <= size; ++at) {
        std::string text(size, '+');
        if (at < size) text[at] = '*';
        if (at + 3 < size) text[at + 3] = '*';
        EXPECT_EQ(findByteNear(text.data(), size, '*', inlineBytes), at)
            << "size " << size << ", inline " << inlineBytes;
      }
    }
  }
}

}  // namespace
}  // namespace qor
