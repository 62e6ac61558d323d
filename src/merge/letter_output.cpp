#include "merge/letter_output.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/byte_scan.h"
#include "base/text.h"
#include "merge/field_format.h"

namespace qor {
namespace {

// The bytes 16, 17, 18 switch bold, underline and italics.
bool isAttribute(unsigned char b) { return b >= 16 && b <= 18; }

// One part of a SEND line with the text lines' byte filter, and, for the parts before the last,
// its commas blanked too: a value from the data source cannot add a part or a line of its own.
void appendSendPart(std::string_view part, bool lastPart, std::string* out) {
  const size_t at = out->size();
  out->append(part);
  char* const bytes = out->data();
  for (size_t i = at; i < out->size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (SpoolWriter::blankedInText(c) || (c == ',' && !lastPart)) bytes[i] = ' ';
  }
}

// The text of a document's SEND line: mail address, document path and description.
std::string sendLineText(const SendData& send) {
  std::string text;
  text.reserve(send.mailAddress.size() + send.documentPath.size() +
               send.documentDescription.size() + 2);
  appendSendPart(send.mailAddress, false, &text);
  text.push_back(',');
  appendSendPart(send.documentPath, false, &text);
  text.push_back(',');
  appendSendPart(send.documentDescription, true, &text);
  return text;
}

}  // namespace

void LetterPage::startPage(const PageSettings& settings, const SendData& send) {
  documentPageCount = static_cast<int16_t>(documentPageCount + 1);
  const bool firstPage = documentPageCount == 1;
  if (firstPage) spool.writeSend(sendLineText(send));
  spool.writePage(settings.templatePageLength);
  if (firstPage) spool.writeComment("@");
  spool.writeComment("e");
  spool.writeText(0, "", settings.topLines);
  // The header ends at column 94; a longer one starts at a negative column.
  spool.writeText(static_cast<int16_t>(95 - static_cast<long>(settings.pageHeader.size())),
                  settings.pageHeader, 2);
}

namespace {

// The format a line is printed in: the selected entry as adjusted for this line.
struct LineFormat {
  int16_t startColumn;
  int16_t endColumn;
  int16_t width;
  char code;
  // For code N: the normal form of the code that ends a printed line, "N <column> \-\" with
  // the column past the end one without its sign, made once for the whole line.
  std::string filledCode;
};

// Takes a leading selector byte off the line into the call's format index, and adjusts the
// entry's columns for this line (a negative indent; for code I, the line's leading blanks,
// which the line loses).
LineFormat selectFormat(LetterContext& letter, std::string_view* line) {
  TemplateState& state = letter.state;
  const int first = byteAt(*line, 1);
  if (first >= 1 && first <= 9) {
    state.formatIndex = static_cast<int16_t>(first - 1);
    line->remove_prefix(1);
  }
  const FormatEntry& entry = letter.formats[static_cast<size_t>(state.formatIndex)];
  LineFormat format{entry.startColumn, entry.endColumn, 0, entry.code, std::string()};
  if (format.code == 'N') {
    format.filledCode =
        "N " + std::to_string(std::labs(static_cast<long>(format.endColumn) + 1)) + " \\-\\";
  }
  if (entry.indent < 0) {
    format.startColumn = static_cast<int16_t>(format.startColumn + entry.indent);
  }
  if (format.code == 'I') {
    size_t blanks = 0;
    while (blanks < line->size() && (*line)[blanks] == ' ') ++blanks;
    format.startColumn = static_cast<int16_t>(format.startColumn + static_cast<long>(blanks));
    line->remove_prefix(blanks);
  }
  format.width = static_cast<int16_t>(format.endColumn - format.startColumn + 1);
  return format;
}

// The normal form of the justification code for a segment printed under `code` (lineEnd 1
// ends the printed line, 0 lets it go on); for code N the segment loses its padding.
std::string_view justification(const LineFormat& format, char code, std::string_view* segment,
                               int16_t lineEnd) {
  // The one-letter codes are their own normal form and go out as they are.
  switch (code) {
    case 'D':
      return "D";
    case 'C':
      return "C";
    case 'A':
      return "A";
    case 'N': {
      std::string_view normal = "A";
      if (segment->empty()) {
        normal = "E";
      } else if (lineEnd == 1) {
        normal = format.filledCode;
      }
      // The N justification fills the line up to its column; the padding is not sent.
      while (!segment->empty() && segment->back() == ' ') segment->remove_suffix(1);
      return normal;
    }
    default:
      return "E";
  }
}

// Calls print(normalCode, piece, last) for each printed line of a laid-out text without
// attribute bytes: every one but the last takes exactly the width, and the last is justified
// as an unwidened last line.
template <typename Print>
void forEachWholePiece(const LineFormat& format, std::string_view text, Print&& print) {
  const size_t step = static_cast<size_t>(format.width);
  for (size_t start = 0;; start += step) {
    const bool last = text.size() - start <= step;
    std::string_view piece = text.substr(start, step);
    const char code = last && format.code == 'A' ? 'E' : format.code;
    const std::string_view normal = justification(format, code, &piece, 1);
    print(normal, piece, last);
    if (last) break;
  }
}

// A line printed before in this format goes to the spool as it went then, when it starts no
// page: the same bytes, written at once. The bytes are made on its second printing. False when
// the line must go the long way.
bool printAsBefore(LetterContext& letter, const LineFormat& format, LaidOutLine& cache) {
  if (!cache.rendered) {
    cache.rendered = true;
    bool renderable = true;
    int16_t lines = 0;
    forEachWholePiece(
        format, cache.text, [&](std::string_view normal, std::string_view piece, bool) {
          renderable = renderable && SpoolWriter::renderPrintedLine(format.startColumn, normal,
                                                                    piece, 1, &cache.spoolBytes);
          ++lines;
        });
    cache.printedLines = lines;
    if (!renderable) cache.spoolBytes.clear();
  }
  if (cache.spoolBytes.empty() || !letter.page.holds(letter.state.page, cache.printedLines)) {
    return false;
  }
  letter.page.spool.writeRendered(cache.spoolBytes, cache.printedLines);
  return true;
}

// Prints a laid-out text without attribute bytes, a whole printed line at a time, starting a
// page between them when the page is full.
void printWholePieces(LetterContext& letter, const LineFormat& format, std::string_view text) {
  forEachWholePiece(format, text, [&](std::string_view normal, std::string_view piece, bool last) {
    letter.page.spool.writePrintedLine(format.startColumn, normal, piece, 1);
    if (!last) letter.page.startPageWhenFull(letter.state.page, letter.send);
  });
}

// Writes a segment of the line after its justification line.
void flushSegment(SpoolWriter& spool, const LineFormat& format, char code, std::string_view segment,
                  int16_t lineEnd) {
  spool.writeJustificationLine(justification(format, code, &segment, lineEnd));
  spool.writeText(0, segment, lineEnd);
}

// Prints a laid-out text byte by byte: each attribute byte ends a segment of the printed line
// and becomes its control line, and a printed line ends after `width` other bytes (control
// bytes among them, which the layout gave no width), or after every byte when the width is not
// positive.
void printSegments(LetterContext& letter, const LineFormat& format, std::string_view text,
                   bool anyAttribute) {
  SpoolWriter& spool = letter.page.spool;
  const int16_t width = format.width;
  spool.writeText(format.startColumn, "", 0);
  // A segment is the run of the line's bytes since the last attribute byte or line break.
  size_t segmentStart = 0;
  int16_t count = 0;  // bytes of the printed line so far; attribute bytes take none
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (isAttribute(b)) {
      flushSegment(spool, format, format.code, text.substr(segmentStart, i - segmentStart), 0);
      spool.writeComment(b == 16 ? "b" : b == 17 ? "u" : "i");
      segmentStart = i + 1;
      ++i;
      continue;
    }
    if (count == width) {
      flushSegment(spool, format, format.code, text.substr(segmentStart, i - segmentStart), 1);
      letter.page.startPageWhenFull(letter.state.page, letter.send);
      spool.writeText(format.startColumn, "", 0);
      segmentStart = i;
      count = 0;
    }
    // The printed line takes bytes up to its width or the next attribute byte; a width that is
    // not positive takes them one at a time.
    const size_t room = width > count ? static_cast<size_t>(width - count) : 1;
    const size_t stop = std::min(text.size(), i + room);
    size_t end = stop;
    if (anyAttribute && i + 1 < stop) end = i + 1 + findAttribute(text.substr(i + 1, stop - i - 1));
    count = static_cast<int16_t>(count + static_cast<long>(end - i));
    i = end;
  }
  // The last piece of the line is justified as an unwidened last line.
  flushSegment(spool, format, format.code == 'A' ? 'E' : format.code, text.substr(segmentStart), 1);
}

}  // namespace

void emitLine(LetterContext& letter, std::string_view line, LaidOutLine* cache) {
  const LineFormat format = selectFormat(letter, &line);
  const FormatEntry& entry = letter.formats[static_cast<size_t>(letter.state.formatIndex)];

  std::string own;
  std::string* laidOut = letter.layout != nullptr ? letter.layout : &own;
  bool anyControl = false;
  bool known = false;  // laid out in this format before
  if (cache != nullptr && cache->valid && cache->format == entry) {
    laidOut = &cache->text;
    anyControl = cache->anyControl;
    known = true;
  } else {
    if (cache != nullptr) laidOut = &cache->text;
    const char align = format.code == 'N' ? 'I' : format.code;
    anyControl = formatFieldInto(line, entry.indent, format.width,
                                 static_cast<char>(toUpperAscii(static_cast<unsigned char>(align))),
                                 laidOut);
    if (cache != nullptr) {
      cache->valid = true;
      cache->format = entry;
      cache->anyControl = anyControl;
      cache->rendered = false;
      cache->spoolBytes.clear();
    }
  }
  const std::string_view text = *laidOut;
  const bool anyAttribute = anyControl && findAttribute(text) != text.size();
  // Every printed line but the last takes exactly `width` bytes.
  const bool wholePieces = !anyAttribute && format.width > 0;
  if (known && wholePieces && printAsBefore(letter, format, *cache)) return;

  if (!letter.page.documentOpen()) letter.page.startPage(letter.state.page, letter.send);
  letter.page.startPageWhenFull(letter.state.page, letter.send);
  if (wholePieces) {
    printWholePieces(letter, format, text);
  } else {
    printSegments(letter, format, text, anyAttribute);
  }
}

}  // namespace qor
