#ifndef QOR_SPOOL_SPOOL_READER_H_
#define QOR_SPOOL_SPOOL_READER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

// Attribute bits of a printed character, toggled by the control lines "*b", "*u" and "*i".
enum : uint8_t { kBold = 1, kUnderline = 2, kItalic = 4 };

// One character position of a page: a code page 850 byte and its attributes.
struct PreviewCell {
  unsigned char byte = ' ';
  uint8_t attributes = 0;
};

// One spool page: `lineCount` lines (the PAGE line's length), line 1 first. A line holds as many
// cells as its rightmost character needs, so a line may be shorter or longer than 96 columns.
struct PreviewPage {
  int lineCount = 0;
  std::vector<std::vector<PreviewCell>> lines;
  int document = -1;  // index into Preview::documents, -1 for pages outside any SEND document
};

// A document opened by a SEND line: the pages up to the next SEND belong to it.
struct PreviewDocument {
  std::string mailAddress;
  std::string documentPath;
  std::string description;
};

struct SpoolProblem {
  long lineNumber = 0;  // 1-based line of the spool; 0 for the spool as a whole
  std::string message;
};

// The spool as the print program would print it.
struct Preview {
  std::string device;
  std::vector<PreviewPage> pages;
  std::vector<PreviewDocument> documents;
  std::vector<SpoolProblem> problems;
};

// Interprets the lines of a print spool, one at a time, into pages of characters, the SEND
// documents and the problems found. Text lines place their text from a 1-based column (0 going
// on where the last piece ended) and then move down by their advance; a "N" justification fills
// the rest of the line after its piece with its pattern up to its column. The other justification
// codes change nothing here: the merge program has already laid the text out in fixed columns.
class SpoolInterpreter {
 public:
  // `line` without its line end; `lineNumber` counts from 1.
  void interpretLine(std::string_view line, long lineNumber);
  const Preview& preview() const { return preview_; }

 private:
  void startPage(int lineCount);
  void interpretControl(std::string_view text, long lineNumber);
  bool interpretJustification(std::string_view code);
  void interpretText(std::string_view line, long lineNumber);
  void put(long column, std::string_view bytes);
  void problem(long lineNumber, std::string message);

  Preview preview_;
  int currentDocument_ = -1;
  long line_ = 1;    // cursor: 1-based line of the current page
  long column_ = 1;  // cursor: 1-based column where the next piece goes on
  uint8_t attributes_ = 0;
  bool fillPending_ = false;  // a "N" code waits for its piece
  int fillColumn_ = 0;
  std::string fillPattern_;
};

// Reads a number as the spool renders it: a sign character (blank or "-"), digits, a blank. The
// sign and the trailing blank may be missing; nothing else may stand around the digits.
bool parseSpoolNumber(std::string_view field, int* value);

}  // namespace qor

#endif  // QOR_SPOOL_SPOOL_READER_H_
