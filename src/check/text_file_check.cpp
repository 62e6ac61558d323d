#include "check/text_file_check.h"

#include "platform/host_fs.h"

namespace qor {
namespace {

bool isContinuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

// The length of the UTF-8 sequence of two to four bytes that starts at `at`, or 0.
size_t utf8SequenceAt(const std::string& bytes, size_t at) {
  const unsigned char lead = static_cast<unsigned char>(bytes[at]);
  size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  } else {
    return 0;
  }
  if (at + length > bytes.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if (!isContinuation(static_cast<unsigned char>(bytes[at + i]))) return 0;
  }
  return length;
}

bool isWordByte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c >= 0x80;
}

// The word around byte `at`, as a person reading UTF-8 would see it.
std::string wordAround(const std::string& bytes, size_t at) {
  size_t from = at;
  while (from > 0 && isWordByte(static_cast<unsigned char>(bytes[from - 1]))) --from;
  size_t to = at;
  while (to < bytes.size() && isWordByte(static_cast<unsigned char>(bytes[to]))) ++to;
  return bytes.substr(from, to - from);
}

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
  std::string bytes;
  char buffer[65536];
  while (size_t got = file.read(buffer, sizeof buffer)) bytes.append(buffer, got);
  file.close();

  const std::string& shown = facts.hostPath;
  long line = 1;
  long crs = 0;
  long loneFeeds = 0;
  long firstLoneFeedLine = 0;
  long sequences = 0;
  long firstSequenceLine = 0;
  size_t firstSequence = 0;
  bool otherHighBytes = false;  // bytes above 127 that are no part of a UTF-8 sequence
  long endOfDataLine = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == 26) {
      if (i + 1 < bytes.size()) endOfDataLine = line;
      break;
    }
    if (c == '\r') {
      ++crs;
      ++line;
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      if (++loneFeeds == 1) firstLoneFeedLine = line;
    } else if (c >= 0x80) {
      const size_t length = utf8SequenceAt(bytes, i);
      if (length == 0) {
        otherHighBytes = true;
      } else {
        if (++sequences == 1) {
          firstSequenceLine = line;
          firstSequence = i;
        }
        i += length - 1;
      }
    }
  }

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
    std::string message = "the text is UTF-8 (\"" + wordAround(bytes, firstSequence) +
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
