#ifndef QOR_MERGE_LETTER_OUTPUT_H_
#define QOR_MERGE_LETTER_OUTPUT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "merge/template_state.h"
#include "spool/spool_writer.h"

namespace qor {

// The page the letters are written on, one for the run: the spool, which counts the lines used
// on the current page and knows its length, and the pages the current document has (0: none is
// open, so the next text line starts a document). Pages are started with the settings of the
// template call that writes, and a document's first page with its SEND line.
struct LetterPage {
  SpoolWriter& spool;
  int16_t documentPageCount = 0;

  bool documentOpen() const { return documentPageCount != 0; }
  // The next text line starts a new document.
  void endDocument() { documentPageCount = 0; }
  // Starts a page of the current document: the SEND line on its first page, the PAGE line, the
  // control lines «*@» (first page) and «*e», the top margin and the header.
  void startPage(const PageSettings& settings, const SendData& send);
  // Whether the current page has no room for another line of text: past its length - 8.
  bool full(const PageSettings& settings) const {
    return spool.linesUsed() > settings.templatePageLength - 8;
  }
  void startPageWhenFull(const PageSettings& settings, const SendData& send) {
    if (full(settings)) startPage(settings, send);
  }
  // Whether `printedLines` lines written now would start no page among them, neither in the
  // letter nor in the spool.
  bool holds(const PageSettings& settings, int16_t printedLines) const {
    const int lastLine = spool.linesUsed() + printedLines - 1;
    return documentOpen() && lastLine <= settings.templatePageLength - 8 &&
           lastLine < spool.pageLength();
  }
};

// What a text line of a letter is written with: the page, the run's formats, and the state and
// send data of the template call it comes from.
struct LetterContext {
  LetterPage& page;
  const FormatTable& formats;
  TemplateState& state;
  const SendData& send;
  // A buffer the run keeps for laying lines out, so that a line costs no allocation; null: each
  // line has one of its own.
  std::string* layout = nullptr;
};

// A text line laid out once in one format, for a line whose text is the same in every letter.
struct LaidOutLine {
  bool valid = false;
  FormatEntry format;  // the format it was laid out in
  std::string text;
  bool anyControl = false;
  // Its printed lines as the spool receives them when no page begins among them, made the
  // second time the line is printed in that format; empty when they cannot be made so.
  bool rendered = false;
  std::string spoolBytes;
  int16_t printedLines = 0;
};

// Writes one text line of a letter: a leading byte 1..9 selects the format entry for it and
// the following lines; the text is laid out in the entry's columns, cut into printed lines, each
// written with its justification line; the attribute bytes 16, 17, 18 become the control lines
// "*b", "*u", "*i"; pages (with SEND line on a document's first page, PAGE line, control lines,
// top margin and header) are started when the document has none yet or the page is full.
// With `cache`, a line laid out before in the same format is not laid out again.
void emitLine(LetterContext& letter, std::string_view line, LaidOutLine* cache = nullptr);

}  // namespace qor

#endif  // QOR_MERGE_LETTER_OUTPUT_H_
