#include "merge/record_blocks.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qor {

namespace {

// Bytes read from the file at a time, and at first for the records a block takes from the next.
constexpr size_t kReadBytes = 128 * 1024;
constexpr size_t kAheadReadBytes = 4 * 1024;
// The bytes pending in one record from which its lines are squeezed.
constexpr size_t kSqueezedBytes = 4 * kDataLineBytes;

// Whether a line starts at `p` of bytes whose line starts at `from`: a CR ends a line, and an LF
// right after the CR belongs to its end.
bool startsLine(const char* data, size_t from, size_t p) {
  if (p == from) return true;
  if (data[p - 1] == '\r') return true;
  return data[p - 1] == '\n' && p - 1 > from && data[p - 2] == '\r';
}

// How many lines of the `n` bytes at `p`, whose first line starts at `p`, start with "*": the
// stars are found sixteen bytes at a time, and each is looked at where it stands, as record ends
// are a few lines apart.
size_t countStarLines(const char* p, size_t n) {
  size_t count = 0;
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i star = _mm_set1_epi8('*');
  for (; i + 16 <= n; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    for (unsigned marked = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, star)));
         marked != 0; marked &= marked - 1) {
      count += startsLine(p, 0, i + static_cast<size_t>(std::countr_zero(marked)));
    }
  }
#endif
  for (; i < n; ++i) count += p[i] == '*' && startsLine(p, 0, i);
  return count;
}

// The offset of the last "*" among the `n` bytes at `p`, or `n` when there is none.
size_t findLastStar(const char* p, size_t n) {
  size_t i = n;
#if defined(__SSE2__)
  const __m128i star = _mm_set1_epi8('*');
  for (; i >= 16; i -= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i - 16));
    if (const unsigned marked =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, star)))) {
      return i - 16 + 31 - static_cast<size_t>(std::countl_zero(marked));
    }
  }
#endif
  while (i > 0) {
    if (p[--i] == '*') return i;
  }
  return n;
}

}  // namespace

// The pending bytes and the blocks trade storage, so it grows in steps to a size they all keep.
void ByteBlock::makeRoom(size_t more) {
  if (room - size >= more) return;
  size_t grown = std::max<size_t>(room, kReadBytes);
  while (grown - size < more) grown *= 2;
  std::unique_ptr<char[]> larger(new char[grown]);
  if (size > 0) std::memcpy(larger.get(), bytes.get(), size);
  bytes = std::move(larger);
  room = grown;
}

bool RecordBlockReader::open(const std::string& path, size_t names) {
  close();
  names_ = names;
  skipping_ = false;
  // A file that cannot be opened or has no records still gives one empty last block.
  given_ = false;
  if (!file_.open(path)) return false;
  ended_ = false;
  // The header ends with the first record-end line.
  size_t after = 0;
  while (countRecordEnds(0, pending_.size, 1, &after) == 0) {
    if (ended_) {
      pending_.size = 0;
      return true;
    }
    fillOrSqueeze(std::max(2 * pending_.size, kReadBytes));
  }
  pending_.size -= after;
  std::memmove(pending_.bytes.get(), pending_.bytes.get() + after, pending_.size);
  return true;
}

void RecordBlockReader::fillTo(size_t size) {
  // Just what is asked for, so that little is left to carry over to the next block.
  while (pending_.size < size && fill(size - pending_.size)) {
  }
}

bool RecordBlockReader::fill(size_t most) {
  if (ended_) return false;
  pending_.makeRoom(most);
  char* const start = pending_.bytes.get() + pending_.size;
  size_t got = file_.read(start, most);
  if (got == 0) {
    ended_ = true;
    return false;
  }
  if (const void* eof = std::memchr(start, 26, got)) {
    got = static_cast<size_t>(static_cast<const char*>(eof) - start);
    ended_ = true;
  }
  if (skipping_) {
    // The rest of a line cut to what is kept of it.
    const size_t cr = findCarriageReturn(start, got);
    if (cr == got) return true;
    std::memmove(start, start + cr, got - cr);
    got -= cr;
    skipping_ = false;
  }
  pending_.size += got;
  return true;
}

void RecordBlockReader::squeeze() {
  char* const data = pending_.bytes.get();
  const size_t size = pending_.size;
  size_t in = 0;
  size_t out = 0;
  size_t index = 0;          // the field's position in its record
  bool joining = false;      // inside a field of several lines
  bool joinedNamed = false;  // and it bears a name
  bool cutKept = false;      // a cut line of the record is kept
  while (in < size) {
    const size_t k = findCarriageReturn(data + in, size - in);
    const bool cut = k > kDataLineBytes;
    const size_t kept = cut ? kDataLineBytes + 1 : k;  // still longer than a data line
    if (in + k == size && !ended_) {
      // A line that goes on: the rest of it, beyond what is kept, is skipped as it is read.
      std::memmove(data + out, data + in, kept);
      out += kept;
      skipping_ = cut;
      break;
    }
    size_t next = in + k;
    if (next < size) {
      ++next;
      if (next < size && data[next] == '\n') ++next;
    }
    const char marker = k == 0 ? '\0' : data[in];
    // Kept as LabelFieldParser reads them: record ends, and the lines of a named field.
    bool keep = false;
    if (marker == '*') {
      keep = true;
    } else if (marker == '-') {
      if (!joining) {
        joining = true;
        joinedNamed = index < names_;
      }
      keep = joinedNamed;
    } else if (marker == '+') {
      keep = joining ? joinedNamed : index < names_;
      joining = false;
      ++index;
    }
    // One cut line tells that its record was cut, whatever it holds.
    if (!keep && cut && !cutKept) keep = true;
    if (keep) {
      if (cut) cutKept = true;
      std::memmove(data + out, data + in, kept);
      out += kept;
      const size_t end = next - (in + k);
      std::memmove(data + out, data + in + k, end);
      out += end;
    }
    if (marker == '*') {
      index = 0;
      joining = false;
      cutKept = false;
    }
    in = next;
  }
  pending_.size = out;
}

void RecordBlockReader::fillOrSqueeze(size_t size) {
  if (pending_.size >= kSqueezedBytes) squeeze();
  fillTo(std::max(size, pending_.size + kAheadReadBytes));
}

int64_t RecordBlockReader::countRecordEnds(size_t from, size_t end, int64_t most,
                                           size_t* after) const {
  const char* const data = pending_.bytes.get();
  int64_t count = 0;
  size_t p = from;
  while (count < most && p < end) {
    // Record ends are a line of a few dozen bytes apart: looked for inline all the way.
    const size_t at = p + findByteNear(data + p, end - p, '*', end - p);
    if (at == end) break;
    p = at + 1;
    if (!startsLine(data, from, at)) continue;
    const size_t cr = at + findCarriageReturn(data + at, end - at);
    if (cr == end) {
      // A record-end line that the file ends is whole; one the pending bytes end may go on.
      if (end == pending_.size && ended_) {
        ++count;
        *after = end;
      }
      break;
    }
    // Whether an LF follows the CR is only known with the byte after it.
    if (cr + 1 == end && !(end == pending_.size && ended_)) break;
    ++count;
    *after = cr + 1 < end && data[cr + 1] == '\n' ? cr + 2 : cr + 1;
    p = *after;
  }
  return count;
}

bool RecordBlockReader::lastRecordEnd(size_t end, size_t* after) const {
  const char* const data = pending_.bytes.get();
  const bool endsData = end == pending_.size && ended_;
  for (size_t p = end; p > 0;) {
    const size_t at = findLastStar(data, p);
    if (at == p) return false;
    p = at;
    if (!startsLine(data, 0, at)) continue;
    const size_t cr = at + findCarriageReturn(data + at, end - at);
    // A record-end line that the data ends is whole; one that the pending bytes end may go on,
    // and whether an LF follows its CR is only known with the byte after it.
    if (cr == end) {
      if (!endsData) continue;
      *after = end;
      return true;
    }
    if (cr + 1 == end && !endsData) continue;
    *after = cr + 1 < end && data[cr + 1] == '\n' ? cr + 2 : cr + 1;
    return true;
  }
  return false;
}

bool RecordBlockReader::next(size_t bytes, int64_t maxRecords, ByteBlock* block, int64_t* records,
                             bool* last) {
  if (given_) return false;
  size_t window = std::max<size_t>(bytes, 1);
  for (;;) {
    fillTo(window);
    const size_t end = std::min(window, pending_.size);
    const bool endsData = ended_ && end == pending_.size;
    size_t after = 0;
    int64_t count = 0;
    // A block mostly ends with the last record end among its bytes, which hold no more records
    // than it may; they are then counted without looking for each one's line end.
    if (endsData || lastRecordEnd(end, &after)) {
      if (endsData) after = end;
      count = static_cast<int64_t>(countStarLines(pending_.bytes.get(), after));
    }
    *last = endsData;
    if (count > maxRecords) {
      count = countRecordEnds(0, end, maxRecords, &after);
      *last = false;
    }
    if (count == 0 && !*last) {
      // A record longer than the block: read on, what its labels cannot show dropped.
      fillOrSqueeze(2 * pending_.size);
      window = pending_.size;
      continue;
    }
    *records = count;
    if (*last) {
      // The rest of the data, a record its end cuts off included.
      given_ = true;
      after = pending_.size;
    }
    // The block takes the pending bytes' storage; what follows it goes on in the block's old one.
    const size_t rest = pending_.size - after;
    std::swap(*block, pending_);
    pending_.size = 0;
    pending_.makeRoom(rest + kReadBytes);
    if (rest > 0) std::memcpy(pending_.bytes.get(), block->bytes.get() + after, rest);
    pending_.size = rest;
    block->size = after;
    return true;
  }
}

int64_t RecordBlockReader::appendAhead(int64_t records, ByteBlock* block) {
  size_t after = 0;
  int64_t count = 0;
  // Read a little at a time, as the few records wanted are mostly within a line or two, and what
  // is read beyond them is carried over to the next block; counted again over twice the bytes
  // each time, so that a long record is not counted over and over.
  for (;;) {
    count = countRecordEnds(0, pending_.size, records, &after);
    if (count == records || ended_) break;
    fillOrSqueeze(2 * pending_.size);
  }
  if (count == 0) return 0;
  block->makeRoom(after);
  std::memcpy(block->bytes.get() + block->size, pending_.bytes.get(), after);
  block->size += after;
  return count;
}

void RecordBlockReader::close() {
  file_.close();
  pending_.size = 0;
  ended_ = true;
  given_ = true;
}

}  // namespace qor
