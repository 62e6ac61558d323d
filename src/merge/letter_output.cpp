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
  for (const char c : part) {
    const bool blanked =
        SpoolWriter::blankedInText(static_cast<unsigned char>(c)) || (c == ',' && !lastPart);
    out->push_back(blanked ? ' ' : c);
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

// The state of one emitLine call: the selected format, as adjusted for this line.
struct LineOutput {
  LetterContext& letter;
  int16_t startColumn;
  int16_t endColumn;
  char code;
  // For code N: the normal form of the code that ends a printed line, "N <column> \-\" with
  // the column past the end one without its sign, made once for the whole line.
  std::string filledCode;

  // Starts a new page of the current document.
  void startPage() {
    SpoolWriter& spool = letter.spool;
    const TemplateState& state = letter.state;
    letter.documentPageCount = static_cast<int16_t>(letter.documentPageCount + 1);
    const bool firstPage = letter.documentPageCount == 1;
    if (firstPage) {
      spool.writeSend(sendLineText(letter.send));
    }
    spool.writePage(state.templatePageLength);
    if (firstPage) spool.writeComment("@");
    spool.writeComment("e");
    spool.writeText(0, "", state.topLines);
    // The header ends at column 94; a longer one starts at a negative column.
    spool.writeText(static_cast<int16_t>(95 - static_cast<long>(state.pageHeader.size())),
                    state.pageHeader, 2);
  }

  void startPageWhenFull() {
    if (letter.spool.linesUsed() > letter.state.templatePageLength - 8) startPage();
  }

  // The normal form of the justification code for a segment of the line (lineEnd 1 ends the
  // printed line, 0 lets it go on); for code N the segment loses its padding.
  std::string_view justification(std::string_view* segment, int16_t lineEnd) const {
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
          normal = filledCode;
        }
        // The N justification fills the line up to its column; the padding is not sent.
        while (!segment->empty() && segment->back() == ' ') segment->remove_suffix(1);
        return normal;
      }
      default:
        return "E";
    }
  }

  // Writes a segment of the line after its justification line.
  void flushSegment(std::string_view segment, int16_t lineEnd) {
    letter.spool.writeJustificationLine(justification(&segment, lineEnd));
    letter.spool.writeText(0, segment, lineEnd);
  }
};

}  // namespace

void emitLine(LetterContext& letter, std::string_view line, LaidOutLine* cache) {
  TemplateState& state = letter.state;
  const int first = byteAt(line, 1);
  if (first >= 1 && first <= 9) {
    state.formatIndex = static_cast<int16_t>(first - 1);
    line.remove_prefix(1);
  }
  const FormatEntry& entry = letter.formats[static_cast<size_t>(state.formatIndex)];
  LineOutput out{letter, entry.startColumn, entry.endColumn, entry.code, std::string()};
  if (out.code == 'N') {
    out.filledCode =
        "N " + std::to_string(std::labs(static_cast<long>(out.endColumn) + 1)) + " \\-\\";
  }
  if (entry.indent < 0) out.startColumn = static_cast<int16_t>(out.startColumn + entry.indent);
  if (out.code == 'I') {
    size_t blanks = 0;
    while (blanks < line.size() && line[blanks] == ' ') ++blanks;
    out.startColumn = static_cast<int16_t>(out.startColumn + static_cast<long>(blanks));
    line.remove_prefix(blanks);
  }
  const int16_t width = static_cast<int16_t>(out.endColumn - out.startColumn + 1);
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
    const char align = out.code == 'N' ? 'I' : out.code;
    anyControl = formatFieldInto(line, entry.indent, width,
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
  // Every printed line but the last takes exactly `width` bytes; the last piece of the line is
  // justified as an unwidened last line.
  const bool wholePieces = !anyAttribute && width > 0;
  auto forEachPiece = [&](auto&& print) {
    const size_t step = static_cast<size_t>(width);
    char code = out.code;
    for (size_t start = 0;; start += step) {
      const bool last = text.size() - start <= step;
      std::string_view piece = text.substr(start, step);
      if (last && out.code == 'A') out.code = 'E';
      const std::string_view normal = out.justification(&piece, 1);
      print(normal, piece, last);
      if (last) break;
    }
    out.code = code;
  };

  // A line printed before in this format goes to the spool as it went then, when it starts no
  // page: the same bytes, written at once.
  if (known && wholePieces) {
    if (!cache->rendered) {
      cache->rendered = true;
      bool renderable = true;
      int16_t lines = 0;
      forEachPiece([&](std::string_view normal, std::string_view piece, bool) {
        renderable = renderable && SpoolWriter::renderPrintedLine(out.startColumn, normal, piece, 1,
                                                                  &cache->spoolBytes);
        ++lines;
      });
      cache->printedLines = lines;
      if (!renderable) cache->spoolBytes.clear();
    }
    const int lastLine = letter.spool.linesUsed() + cache->printedLines - 1;
    if (!cache->spoolBytes.empty() && letter.documentPageCount != 0 &&
        lastLine <= letter.state.templatePageLength - 8 && lastLine < letter.spool.pageLength()) {
      letter.spool.writeRendered(cache->spoolBytes, cache->printedLines);
      return;
    }
  }

  if (letter.documentPageCount == 0) out.startPage();
  out.startPageWhenFull();
  if (wholePieces) {
    forEachPiece([&](std::string_view normal, std::string_view piece, bool last) {
      letter.spool.writePrintedLine(out.startColumn, normal, piece, 1);
      if (!last) out.startPageWhenFull();
    });
    return;
  }
  letter.spool.writeText(out.startColumn, "", 0);
  // A segment is the run of the line's bytes since the last attribute byte or line break.
  size_t segmentStart = 0;
  int16_t count = 0;  // bytes of the printed line so far; attribute bytes take none
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (isAttribute(b)) {
      out.flushSegment(text.substr(segmentStart, i - segmentStart), 0);
      letter.spool.writeComment(b == 16 ? "b" : b == 17 ? "u" : "i");
      segmentStart = i + 1;
      ++i;
      continue;
    }
    if (count == width) {
      out.flushSegment(text.substr(segmentStart, i - segmentStart), 1);
      out.startPageWhenFull();
      letter.spool.writeText(out.startColumn, "", 0);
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
  if (out.code == 'A') out.code = 'E';
  out.flushSegment(text.substr(segmentStart), 1);
}

}  // namespace qor
