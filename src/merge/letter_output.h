#ifndef QOR_MERGE_LETTER_OUTPUT_H_
#define QOR_MERGE_LETTER_OUTPUT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "merge/template_state.h"
#include "spool/spool_writer.h"

namespace qor {

// What a text line of a letter is written with: the spool, the run's formats and page count of
// the current document, and the state and send data of the template call it comes from.
struct LetterContext {
  SpoolWriter& spool;
  const FormatTable& formats;
  int16_t& documentPageCount;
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
