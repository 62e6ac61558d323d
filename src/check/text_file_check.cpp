#include "check/text_file_check.h"

#include <cstdint>

#include "base/byte_scan.h"
#include "platform/host_fs.h"

namespace qor {
namespace {

bool isContinuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

// The length of the UTF-8 sequence of two to four bytes that `lead` starts, or 0.
size_t utf8Length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

bool isWordByte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c >= 0x80;
}

// The word shown around the first UTF-8 sequence keeps at most this many bytes on each side.
constexpr size_t kWordSide = 64;

}  // namespace

TextFileFacts checkTextFile(const std::string& path, FindingList& findings) {
  TextFileFacts facts;
  facts.hostPath = hostPathForLookup(path);
  InputFile file;
  if (!file.open(path)) {
    facts.missing = file.missing();
    return facts;
  }
  facts.read = true;

  // The file is read a buffer at a time, so that its size costs no memory: a CR LF or a UTF-8
  // sequence cut by a buffer's end is finished with the next one's bytes.
  const std::string& shown = facts.hostPath;
  long line = 1;
  long crs = 0;
  long loneFeeds = 0;
  long firstLoneFeedLine = 0;
  long sequences = 0;
  long firstSequenceLine = 0;
  bool otherHighBytes = false;  // bytes above 127 that are no part of a UTF-8 sequence
  long endOfDataLine = 0;
  bool afterCr = false;         // an LF now belongs to the line end before it
  size_t sequenceLength = 0;    // of the sequence being read, 0 outside one
  size_t sequenceRead = 0;      // its bytes so far
  long sequenceLine = 0;
  std::string firstWord;        // the word around the first sequence
  bool wordOpen = false;        // firstWord still takes the word bytes that follow
  bool ended = false;           // a byte 26 was met
  char buffer[65536];
  std::string tail;  // the last bytes of the buffer before, for a word that began there
  while (size_t got = file.read(buffer, sizeof buffer)) {
    if (ended) {
      endOfDataLine = line;  // bytes follow the byte 26
      break;
    }
    for (size_t i = 0; i < got; ++i) {
      if (sequenceLength == 0 && !wordOpen) {
        // Bytes from 32 to 127 change nothing here, and are passed over eight at a time.
        const size_t from = i;
        while (i + 8 <= got) {
          const uint64_t x = byte_scan::load(buffer + i);
          if ((byte_scan::belowBlank(x) | (x & (128 * byte_scan::kOnes))) != 0) break;
          i += 8;
        }
        while (i < got && static_cast<unsigned char>(buffer[i]) >= 32 &&
               static_cast<unsigned char>(buffer[i]) < 128) {
          ++i;
        }
        if (i > from) afterCr = false;
        if (i == got) break;
      }
      const unsigned char c = static_cast<unsigned char>(buffer[i]);
      if (wordOpen) {
        if (!isWordByte(c)) {
          wordOpen = false;
        } else if (firstWord.size() < 2 * kWordSide + 4) {
          firstWord.push_back(buffer[i]);
        }
      }
      if (sequenceLength > 0) {
        if (isContinuation(c)) {
          if (++sequenceRead == sequenceLength) {
            sequenceLength = 0;
            if (++sequences == 1) firstSequenceLine = sequenceLine;
          }
          continue;
        }
        // Not a sequence after all: its lead byte is a byte of code page 850, and this byte is
        // read for itself.
        sequenceLength = 0;
        otherHighBytes = true;
      }
      const bool lineEndFeed = afterCr && c == '\n';
      afterCr = false;
      if (c == 26) {
        ended = true;
        if (i + 1 < got) endOfDataLine = line;
        break;
      }
      if (c == '\r') {
        ++crs;
        ++line;
        afterCr = true;
      } else if (c == '\n') {
        if (!lineEndFeed && ++loneFeeds == 1) firstLoneFeedLine = line;
      } else if (c >= 0x80) {
        sequenceLength = utf8Length(c);
        if (sequenceLength == 0) {
          otherHighBytes = true;
        } else {
          sequenceRead = 1;
          sequenceLine = line;
          if (sequences == 0) {
            // The word before this byte (in this buffer, or going on from the one before), the
            // byte, and the word bytes after it; a lead byte that proves no sequence gives way
            // to the next one.
            size_t start = i;
            while (start > 0 && i - start < kWordSide &&
                   isWordByte(static_cast<unsigned char>(buffer[start - 1]))) {
              --start;
            }
            firstWord.clear();
            if (start == 0) {
              size_t t = tail.size();
              while (t > 0 && i + (tail.size() - t) < kWordSide &&
                     isWordByte(static_cast<unsigned char>(tail[t - 1]))) {
                --t;
              }
              firstWord = tail.substr(t);
            }
            firstWord.append(buffer + start, i + 1 - start);
            wordOpen = true;
          }
        }
      }
    }
    if (ended && endOfDataLine > 0) break;
    tail.assign(buffer + (got > kWordSide ? got - kWordSide : 0), got > kWordSide ? kWordSide : got);
  }
  // A sequence cut off by the end of the data is no sequence.
  if (sequenceLength > 0) otherHighBytes = true;
  if (sequences == 0) firstWord.clear();
  file.close();

  if (loneFeeds > 0 && crs == 0) {
    facts.oneLine = true;
    findings.error(shown, 1,
                   "lines end with LF alone, so the programs read the whole file as one line: "
                   "save it with CR LF line ends (for instance with unix2dos)");
  } else if (loneFeeds > 0) {
    findings.warning(shown, firstLoneFeedLine,
                     std::to_string(loneFeeds) +
                         " LF bytes stand without a CR before them (the first on this line): an "
                         "LF alone does not end a line but is read as part of it; end every line "
                         "with CR LF");
  }
  if (sequences > 0) {
    std::string message = "the text is UTF-8 (\"" + firstWord +
                          "\"), but the programs read code page 850: each such letter prints as "
                          "two or three others and lines lose their alignment; save the file in "
                          "code page 850 (for instance with iconv -f UTF-8 -t CP850)";
    if (otherHighBytes) {
      findings.warning(shown, firstSequenceLine, "part of " + message);
    } else {
      findings.error(shown, firstSequenceLine, message);
    }
  }
  if (endOfDataLine > 0) {
    findings.warning(shown, endOfDataLine,
                     "a byte 26 ends the data here: what follows it is never read; remove the "
                     "byte if the rest belongs to the file");
  }
  return facts;
}

}  // namespace qor
