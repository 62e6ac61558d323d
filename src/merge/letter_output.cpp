#include "merge/letter_output.h"

#include "app/text.h"
#include "merge/field_format.h"
#include "spool/justification.h"

namespace qor {
namespace {

// The state of one emitLine call: the selected format, as adjusted for this line, and the
// bytes collected for the next spool text line.
struct LineOutput {
  LetterContext& letter;
  int16_t startColumn;
  int16_t endColumn;
  char code;
  std::string segment;

  // Starts a new page of the current document.
  void startPage() {
    SpoolWriter& spool = letter.spool;
    const TemplateState& state = letter.state;
    letter.documentPageCount = static_cast<int16_t>(letter.documentPageCount + 1);
    const bool firstPage = letter.documentPageCount == 1;
    if (firstPage) {
      spool.writeSend(letter.send.mailAddress + "," + letter.send.documentPath + "," +
                      letter.send.documentDescription);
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

  // Writes the collected segment; lineEnd 1 ends the printed line, 0 lets it go on.
  void flushSegment(int16_t lineEnd) {
    std::string justification;
    switch (code) {
      case 'D':
        justification = "D";
        break;
      case 'C':
        justification = "C";
        break;
      case 'A':
        justification = "A";
        break;
      case 'N':
        if (!segment.empty()) {
          justification = lineEnd == 1
                              ? "N " + std::to_string(static_cast<long>(endColumn) + 1) + " \\-\\"
                              : "A";
          // The N justification fills the line up to its column; the padding is not sent.
          segment = trimRightBlanks(segment);
        } else {
          justification = "E";
        }
        break;
      default:
        justification = "E";
        break;
    }
    writeJustification(letter.spool, justification);
    letter.spool.writeText(0, segment, lineEnd);
    segment.clear();
  }
};

}  // namespace

void emitLine(LetterContext& letter, std::string line) {
  TemplateState& state = letter.state;
  const int first = byteAt(line, 1);
  if (first >= 1 && first <= 9) {
    state.formatIndex = static_cast<int16_t>(first - 1);
    line.erase(0, 1);
  }
  const FormatEntry& entry = letter.formats[static_cast<size_t>(state.formatIndex)];
  LineOutput out{letter, entry.startColumn, entry.endColumn, entry.code, std::string()};
  if (entry.indent < 0) out.startColumn = static_cast<int16_t>(out.startColumn + entry.indent);
  if (out.code == 'I') {
    size_t blanks = 0;
    while (blanks < line.size() && line[blanks] == ' ') ++blanks;
    out.startColumn = static_cast<int16_t>(out.startColumn + static_cast<long>(blanks));
    line.erase(0, blanks);
  }
  const int16_t width = static_cast<int16_t>(out.endColumn - out.startColumn + 1);
  formatField(line, entry.indent, width, std::string(1, out.code == 'N' ? 'I' : out.code));

  if (letter.documentPageCount == 0) out.startPage();
  out.startPageWhenFull();
  letter.spool.writeText(out.startColumn, "", 0);
  int16_t count = 0;
  for (char ch : line) {
    const unsigned char b = static_cast<unsigned char>(ch);
    if (b >= 16 && b <= 18) {
      out.flushSegment(0);
      letter.spool.writeComment(b == 16 ? "b" : b == 17 ? "u" : "i");
      continue;
    }
    if (count == width) {
      out.flushSegment(1);
      out.startPageWhenFull();
      letter.spool.writeText(out.startColumn, "", 0);
      count = 0;
    }
    out.segment += ch;
    count = static_cast<int16_t>(count + 1);
  }
  // The last piece of the line is justified as an unwidened last line.
  if (out.code == 'A') out.code = 'E';
  out.flushSegment(1);
}

}  // namespace qor
