#ifndef QOR_SPOOL_SPOOL_READER_H_
#define QOR_SPOOL_SPOOL_READER_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/line_reader.h"
#include "base/problem.h"

namespace qor {

// Attribute bits of a printed character, toggled by the control lines "*b", "*u" and "*i".
enum : uint8_t { kBold = 1, kUnderline = 2, kItalic = 4 };

// What one sheet holds at most: more than the densest print (20 characters and 12 lines an inch)
// puts on an A3 sheet. Every spool quantity is bounded by it; what lies beyond is a problem.
constexpr int kSheetLines = 200;
constexpr int kSheetColumns = 240;
// The longest spool line read; the merge program's lines are a few hundred bytes at most.
constexpr size_t kSpoolLineBytes = 64 * 1024;

// One character position of a page: a code page 850 byte and its attributes.
struct SpoolCell {
  unsigned char byte = ' ';
  uint8_t attributes = 0;
};

// A SEND line's document path is archived only when it is plain below DOCUMENT\ of the root
// folder (no "." or "..", a file in a type folder) and within these bounds: the print program's
// archive refuses any other, and qorcheck says so of a reference that gives one.
inline constexpr size_t kArchivePathMaxNames = 8;
inline constexpr size_t kArchivePathMaxBytes = 240;

// A document opened by a SEND line; its pages follow up to the next SEND line.
struct SpoolDocument {
  int index = -1;     // 0-based in spool order; -1: pages outside any SEND document
  long sendLine = 0;  // spool line of the SEND line
  // Code page 850, as the SEND line has them: the description, the last part, may hold commas.
  std::string mailAddress, documentPath, description;
};

// True for a SEND document with an address, one that would be mailed.
bool isMailed(const SpoolDocument& document);

// The mail address of a SEND line, given what follows "SEND": up to its first comma, as the
// line has it (code page 850, blanks and all).
std::string_view sendLineAddress(std::string_view rest);

// One page as the print program prints it.
struct SpoolPage {
  int number = 0;     // 1-based page of the spool
  long pageLine = 0;  // spool line of its PAGE line
  int lineCount = 0;  // the PAGE length, at most kSheetLines
  // lineCount lines, line 1 first. A line holds as many cells as its rightmost character needs
  // (at most kSheetColumns), so it may be shorter or longer than 96 columns.
  std::vector<std::vector<SpoolCell>> lines;
  SpoolDocument document;        // the document the page belongs to
  bool firstOfDocument = false;  // the first page of `document` (for index -1: of the spool)
  bool labelSheet = false;       // a sheet of the label run: its "*@e" control line was read
};

// Reads a spool one page at a time in bounded memory, whatever the spool holds. Text lines place
// their text from a 1-based column (0 going on where the last piece ended) and then move down by
// their advance; a "N" justification fills the rest of the line after its piece with its pattern
// up to its column. The other justification codes change nothing here: the merge program has
// already laid the text out in fixed columns. What cannot be read, or lies beyond what a sheet
// holds, is left out and reported as a problem with its line; reading goes on.
//
// A page ends at the next PAGE line or at the end of the spool, so the reader holds one page and
// the line being read: a page, its lines and a line of text are bounded by kSheetLines,
// kSheetColumns and kSpoolLineBytes, and the problems held between two takeProblems() calls by
// kProblemsHeld.
//
// A SEND document with no page (another SEND line or the end of the spool follows it before any
// PAGE line; the merge program writes none) is still passed on, to the page-less document
// handler, in spool order with the pages: a nextPage() call first hands the handler the
// documents that lie between the page the call before returned and the page it returns itself;
// the call that returns false hands those after the last page. At most kWaitingDocuments wait
// so between two pages; one more is a problem and is not passed on.
class SpoolReader {
 public:
  static constexpr size_t kProblemsHeld = 1000;
  static constexpr size_t kWaitingDocuments = 256;

  SpoolReader();
  SpoolReader(const SpoolReader&) = delete;
  SpoolReader& operator=(const SpoolReader&) = delete;

  // Opens the spool at `path` (a system path) and reads it up to its first PAGE line. False
  // when it cannot be read.
  bool open(const std::string& path);
  // From the DEVICE line: the last one before the first PAGE line once open() has returned; a
  // later DEVICE line changes it.
  const std::string& device() const { return device_; }
  // The next page into `page`, whose storage is reused; false at the end of the spool.
  bool nextPage(SpoolPage* page);
  // Problems found since the last call, in spool order: each with its 1-based spool line (0 for
  // the spool as a whole) and no file, which the caller names.
  std::vector<Problem> takeProblems();
  // A read error (not the end of the file) stopped the spool.
  bool readFailed() const { return reader_.failed(); }
  // Spool lines read so far.
  long linesRead() const { return lineNumber_; }
  // Set before the first nextPage() call; see the class comment.
  void setPagelessDocumentHandler(std::function<void(const SpoolDocument&)> handler) {
    pagelessHandler_ = std::move(handler);
  }

 private:
  // Reads lines up to the next PAGE line (true) or the end of the spool (false).
  bool readToPageLine();
  void interpretLine(std::string_view line);
  void startPage();
  void endDocument();
  void interpretSend(std::string_view rest);
  void interpretControl(std::string_view text);
  bool interpretJustification(std::string_view code);
  void interpretText(std::string_view line);
  // Places `bytes` from `column` on the cursor's line; false when a non-blank one fell beyond
  // the sheet's right edge.
  bool put(long column, std::string_view bytes);
  void problem(std::string message);
  void problem(long lineNumber, std::string message);

  LineReader reader_;
  long lineNumber_ = 0;
  std::string device_;
  std::string line_;  // storage for a line the reader cut

  SpoolPage page_;  // the page being read
  bool pageOpen_ = false;
  bool pagePending_ = false;  // a PAGE line was read; its page starts once page_ is handed out
  int pendingLength_ = 0;
  long pendingLine_ = 0;
  int pageCount_ = 0;

  SpoolDocument document_;  // the latest SEND document (index -1 before the first)
  bool documentHasPage_ = false;
  std::vector<SpoolDocument> waiting_;  // page-less documents not yet passed on
  std::function<void(const SpoolDocument&)> pagelessHandler_;
  bool ended_ = false;

  long cursorLine_ = 1;    // 1-based line of the current page
  long cursorColumn_ = 1;  // 1-based column where the next piece goes on
  uint8_t attributes_ = 0;
  bool fillPending_ = false;  // a "N" code waits for its piece
  int fillColumn_ = 0;
  std::string fillPattern_;

  std::vector<Problem> problems_;
  long problemsLeftOut_ = 0;
  long lastLeftOutLine_ = 0;
};

// Reads a number as the spool renders it: a sign character (blank or "-"), digits, a blank. The
// sign and the trailing blank may be missing; nothing else may stand around the digits.
bool parseSpoolNumber(std::string_view field, int* value);

}  // namespace qor

#endif  // QOR_SPOOL_SPOOL_READER_H_
