#ifndef QOR_BASE_BYTE_SCAN_H_
#define QOR_BASE_BYTE_SCAN_H_

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qor {

// Searches over the bytes of a text eight at a time, for the few byte classes the letter layout
// looks for on every line. Each word test marks exactly the bytes of the class (the top bit of
// each marked byte), with no carry from one byte into the next.
namespace byte_scan {

constexpr uint64_t kOnes = 0x0101010101010101u;

inline uint64_t load(const char* p) {
  uint64_t x;
  std::memcpy(&x, p, 8);
  return x;
}

// The bytes of `x` below 32.
inline uint64_t belowBlank(uint64_t x) {
  return ~((x & (127 * kOnes)) + 96 * kOnes) & ~x & (128 * kOnes);
}

// The bytes of `x` from 16 to 18, the attribute bytes.
inline uint64_t attribute(uint64_t x) {
  const uint64_t low = x & (127 * kOnes);
  return (low + 112 * kOnes) & ~(low + 109 * kOnes) & ~x & (128 * kOnes);
}

}  // namespace byte_scan

// How many bytes of `t` are below 32.
inline size_t countBelowBlank(std::string_view t) {
  const char* p = t.data();
  const size_t n = t.size();
  size_t count = 0;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    // Such bytes are few, so they are counted one marked byte at a time.
    for (uint64_t marked = byte_scan::belowBlank(byte_scan::load(p + i)); marked != 0;
         marked &= marked - 1) {
      ++count;
    }
  }
  for (; i < n; ++i) count += static_cast<unsigned char>(p[i]) < 32;
  return count;
}

// Whether `t` holds a byte below 32.
inline bool anyBelowBlank(std::string_view t) {
  const char* p = t.data();
  const size_t n = t.size();
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    if (byte_scan::belowBlank(byte_scan::load(p + i)) != 0) return true;
  }
  for (; i < n; ++i) {
    if (static_cast<unsigned char>(p[i]) < 32) return true;
  }
  return false;
}

// The offset of the first byte from 16 to 18 in `t`, or its size when there is none.
inline size_t findAttribute(std::string_view t) {
  const char* p = t.data();
  const size_t n = t.size();
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    if (uint64_t marked = byte_scan::attribute(byte_scan::load(p + i))) {
      // The first byte in memory is the lowest one on a little-endian host.
      if constexpr (std::endian::native == std::endian::little) {
        return i + static_cast<size_t>(std::countr_zero(marked)) / 8;
      } else {
        return i + static_cast<size_t>(std::countl_zero(marked)) / 8;
      }
    }
  }
  for (; i < n; ++i) {
    const unsigned char b = static_cast<unsigned char>(p[i]);
    if (b >= 16 && b <= 18) return i;
  }
  return n;
}

// The offset of the first `byte` among the `n` bytes at `p`, or `n` when there is none. The
// first `inlineBytes` are looked at inline, sixteen at a time, for what is sought a few dozen
// bytes off, where a call to memchr would not pay for itself; memchr takes over beyond them.
inline size_t findByteNear(const char* p, size_t n, char byte, size_t inlineBytes) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(byte);
  for (; i + 16 <= n && i < inlineBytes; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    if (const unsigned marked =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted)))) {
      return i + static_cast<size_t>(std::countr_zero(marked));
    }
  }
#else
  (void)inlineBytes;
#endif
  const void* found = std::memchr(p + i, byte, n - i);
  return found == nullptr ? n : static_cast<size_t>(static_cast<const char*>(found) - p);
}

// The first CR: a data source's lines are a few dozen bytes each.
inline size_t findCarriageReturn(const char* p, size_t n) { return findByteNear(p, n, '\r', 64); }

}  // namespace qor

#endif  // QOR_BASE_BYTE_SCAN_H_
