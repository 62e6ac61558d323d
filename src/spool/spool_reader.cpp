/*
 * Reads a spool line by line and builds its pages as cells of a byte and attributes. The reader
 * works one PAGE line ahead: open() stops at the first one, and nextPage() reads on into page_ up
 * to the next, hands page_ out and only then starts the following page from the pending values.
 * The cursor, the attributes and a waiting fill carry over from line to line. What cannot be used
 * is recorded as a problem, which the caller fetches with takeProblems(), and reading goes on.
 */
#include "spool/spool_reader.h"

#include <utility>

#include "base/text.h"

namespace qor {
namespace {

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

bool hasNonBlank(std::string_view s) { return s.find_first_not_of(' ') != std::string_view::npos; }

// The printer shows the bytes the spool writer would have blanked as blanks.
unsigned char printable(char c) {
  // Without the cast, bytes from 128 up would be negative where char is signed, and would be
  // blanked as below 32.
  unsigned char b = static_cast<unsigned char>(c);
  return (b < 32 || b == 127 || b == 255) ? ' ' : b;
}

}  // namespace

bool parseSpoolNumber(std::string_view field, int* value) {
  bool negative = false;
  // One sign character is dropped at most: " 12 " gives 12 and "-7" gives -7, but a second leading
  // blank fails in the digit loop.
  if (!field.empty() && (field.front() == ' ' || field.front() == '-')) {
    negative = field.front() == '-';
    field.remove_prefix(1);
  }
  if (!field.empty() && field.back() == ' ') field.remove_suffix(1);
  // Five digits keep n at 99999 or less, well inside an int.
  if (field.empty() || field.size() > 5) return false;
  int n = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  *value = negative ? -n : n;
  return true;
}

SpoolReader::SpoolReader() { reader_.limitLineLength(kSpoolLineBytes); }

bool SpoolReader::open(const std::string& path) {
  // All reading state is reset, so one reader can open several spools in turn; the page-less
  // document handler stays set.
  reader_.close();
  lineNumber_ = 0;
  device_.clear();
  pageOpen_ = false;
  pagePending_ = false;
  pageCount_ = 0;
  document_ = SpoolDocument();
  documentHasPage_ = false;
  waiting_.clear();
  ended_ = false;
  attributes_ = 0;
  fillPending_ = false;
  problems_.clear();
  problemsLeftOut_ = 0;
  if (!reader_.open(path)) {
    ended_ = true;
    return false;
  }
  if (readToPageLine()) startPage();
  return true;
}

bool SpoolReader::nextPage(SpoolPage* page) {
  // These documents were found while reading past the page returned before, so they must go out
  // before readToPageLine() adds those that follow the page now held.
  for (const SpoolDocument& document : waiting_) {
    if (pagelessHandler_) pagelessHandler_(document);
  }
  waiting_.clear();
  if (!pageOpen_) return false;
  const bool another = readToPageLine();
  // The caller's old page becomes the storage for the next one. startPage() must come after the
  // swap, as it clears page_.
  std::swap(*page, page_);
  pageOpen_ = false;
  if (another) startPage();
  return true;
}

std::vector<Problem> SpoolReader::takeProblems() {
  if (problemsLeftOut_ > 0) {
    Problem more;
    more.line = lastLeftOutLine_;
    more.message =
        std::to_string(problemsLeftOut_) + " more problems up to this line are not listed";
    problems_.push_back(std::move(more));
    problemsLeftOut_ = 0;
  }
  std::vector<Problem> taken;
  // The swap empties problems_, so the next kProblemsHeld problems can be held again.
  taken.swap(problems_);
  return taken;
}

bool SpoolReader::readToPageLine() {
  if (ended_) return false;
  std::string_view line;
  while (reader_.readLine(&line)) {
    ++lineNumber_;
    if (reader_.lineWasCut()) {
      problem("line of more than " + std::to_string(kSpoolLineBytes) +
              " bytes: the rest of it is left out");
      // A SEND line still opens its document, or its pages would go to the one before.
      if (startsWith(line, "SEND")) interpretSend(line.substr(4));
      continue;
    }
    interpretLine(line);
    if (pagePending_) return true;
  }
  ended_ = true;
  // No SEND line follows the last document, so it is closed here. ended_ keeps this from running
  // again, which would queue a page-less document twice.
  endDocument();
  return false;
}

void SpoolReader::interpretLine(std::string_view line) {
  if (startsWith(line, "DEVICE")) {
    device_ = std::string(line.substr(6));
  } else if (startsWith(line, "PAGE")) {
    int length = 0;
    if (!parseSpoolNumber(line.substr(4), &length)) {
      problem("PAGE line without a readable page length");
      return;
    }
    if (length > kSheetLines) {
      problem("page length " + std::to_string(length) + " is more than a sheet holds (" +
              std::to_string(kSheetLines) + " lines)");
      length = kSheetLines;
    }
    // The values are only noted, because page_ still holds the page before until nextPage() hands
    // it out. A negative length becomes a page of 0 lines.
    pagePending_ = true;
    pendingLength_ = length < 0 ? 0 : length;
    pendingLine_ = lineNumber_;
  } else if (startsWith(line, "SEND")) {
    interpretSend(line.substr(4));
  } else if (startsWith(line, "JUS")) {
    if (!interpretJustification(line.substr(3))) {
      problem("JUS line with an unknown justification code");
    }
  } else if (startsWith(line, "*")) {
    interpretControl(line.substr(1));
  } else {
    interpretText(line);
  }
}

void SpoolReader::startPage() {
  pagePending_ = false;
  pageOpen_ = true;
  page_.number = ++pageCount_;
  page_.pageLine = pendingLine_;
  page_.lineCount = pendingLength_;
  // The lines keep their storage from an earlier page.
  page_.lines.resize(static_cast<size_t>(pendingLength_));
  for (std::vector<SpoolCell>& cells : page_.lines) cells.clear();
  page_.document = document_;
  // Must be worked out before documentHasPage_ is set below: of two PAGE lines after one SEND
  // line, the first gets true and the second false.
  page_.firstOfDocument = !documentHasPage_ && (document_.index >= 0 || pageCount_ == 1);
  page_.labelSheet = false;
  documentHasPage_ = true;
  // Only the cursor starts anew; attributes and a waiting fill carry over the page break.
  cursorLine_ = 1;
  cursorColumn_ = 1;
}

void SpoolReader::endDocument() {
  if (document_.index < 0 || documentHasPage_) return;
  if (waiting_.size() < kWaitingDocuments) {
    waiting_.push_back(std::move(document_));
  } else {
    problem(document_.sendLine, "document without a page, after " +
                                    std::to_string(kWaitingDocuments) +
                                    " others in a row: it is left out");
  }
}

void SpoolReader::interpretSend(std::string_view rest) {
  endDocument();
  // endDocument() may have moved document_ away, but its index is a plain int and survives the
  // move, so the numbering goes on.
  const int index = document_.index + 1;
  document_ = SpoolDocument();
  document_.index = index;
  document_.sendLine = lineNumber_;
  documentHasPage_ = false;
  // Mail address, document path and description; the description may hold commas.
  size_t first = rest.find(',');
  size_t second = first == std::string_view::npos ? first : rest.find(',', first + 1);
  document_.mailAddress = std::string(sendLineAddress(rest));
  if (first != std::string_view::npos) {
    // With a single comma, second is npos and the count exceeds what is left, so the path takes
    // the whole rest. "m,p,x,y" gives the path "p" and the description "x,y".
    document_.documentPath = std::string(rest.substr(first + 1, second - (first + 1)));
    if (second != std::string_view::npos) document_.description = rest.substr(second + 1);
  }
}

void SpoolReader::interpretControl(std::string_view text) {
  if (text == "@" || text == "@e") {
    // A new document starts plain, whatever switches the last one left on.
    attributes_ = 0;
    // startPage() clears the flag, so each label sheet needs its own line; before the first PAGE
    // line there is no page to mark.
    if (text == "@e" && pageOpen_) page_.labelSheet = true;
  } else if (text == "e") {
  } else if (text == "b") {
    attributes_ ^= kBold;
  } else if (text == "u") {
    attributes_ ^= kUnderline;
  } else if (text == "i") {
    attributes_ ^= kItalic;
  } else {
    problem("unknown control line");
  }
}

bool SpoolReader::interpretJustification(std::string_view code) {
  // Cleared first, so a later JUS line cancels a fill still waiting, even when its own code is
  // unreadable.
  fillPending_ = false;
  if (code == "C" || code == "D" || code == "A" || code == "E") return true;
  // "N", blank, column, blank, and the pattern between two backslashes or nothing.
  if (code.size() < 4 || code.substr(0, 2) != "N ") return false;
  code.remove_prefix(2);
  size_t blank = code.find(' ');
  if (blank == std::string_view::npos || blank == 0) return false;
  int column = 0;
  for (char c : code.substr(0, blank)) {
    // Testing column before it grows holds it to five significant digits, 99999 at most, so the
    // int cannot overflow.
    if (c < '0' || c > '9' || column > 9999) return false;
    column = column * 10 + (c - '0');
  }
  std::string_view pattern = code.substr(blank + 1);
  if (!pattern.empty()) {
    // The size test keeps a single backslash from passing as both the opening and the closing one.
    if (pattern.size() < 2 || pattern.front() != '\\' || pattern.back() != '\\') return false;
    pattern = pattern.substr(1, pattern.size() - 2);
    if (pattern.find('\\') != std::string_view::npos) return false;
  }
  // The fill stops before its column, so the last one a sheet shows is one past its edge.
  if (column > kSheetColumns + 1) {
    problem("fill column " + std::to_string(column) + " is beyond the sheet (" +
            std::to_string(kSheetColumns) + " columns)");
    column = kSheetColumns + 1;
  }
  fillPending_ = true;
  fillColumn_ = column;
  fillPattern_ = std::string(pattern);
  return true;
}

void SpoolReader::interpretText(std::string_view line) {
  // The outer two commas bound the text, so it may hold commas itself: " 5 ,a,b, 1 " is column 5,
  // text "a,b" and advance 1.
  size_t first = line.find(',');
  size_t last = line.rfind(',');
  if (first == std::string_view::npos || first == last) {
    problem("unknown line: neither a keyword nor column, text and advance");
    return;
  }
  int column = 0;
  int advance = 0;
  if (!parseSpoolNumber(line.substr(0, first), &column)) {
    problem("text line with an unreadable column");
    return;
  }
  if (!parseSpoolNumber(line.substr(last + 1), &advance)) {
    problem("text line with an unreadable line advance");
    return;
  }
  std::string_view text = line.substr(first + 1, last - first - 1);
  // The fill is used up by this piece, even if the piece then falls outside the page.
  bool filling = fillPending_;
  fillPending_ = false;

  if (!pageOpen_) {
    if (hasNonBlank(text)) problem("text before the first PAGE line");
    return;
  }
  // Advances can carry the cursor above or below the page; put() and the fill index page_.lines
  // unchecked and rely on this test.
  bool onPage = cursorLine_ >= 1 && cursorLine_ <= page_.lineCount;
  if (!onPage && hasNonBlank(text)) {
    problem("text on line " + std::to_string(cursorLine_) + " of a page of " +
            std::to_string(page_.lineCount) + " lines");
  }
  long start = column == 0 ? cursorColumn_ : column;
  bool lost = false;
  if (onPage) lost = !put(start, text);
  // The full length counts, even for text that was cut or off the page, so a following piece with
  // column 0 keeps its place.
  cursorColumn_ = start + static_cast<long>(text.size());
  // Text "ab" at column 3 with fill column 8 leaves the cursor at 5; the pattern fills columns 5
  // to 7 and the cursor moves to 8.
  if (onPage && filling && !fillPattern_.empty()) {
    std::vector<SpoolCell>& cells = page_.lines[static_cast<size_t>(cursorLine_ - 1)];
    const long from = cursorColumn_ < 1 ? 1 : cursorColumn_;
    if (from < fillColumn_ && cells.size() < static_cast<size_t>(fillColumn_ - 1)) {
      cells.resize(static_cast<size_t>(fillColumn_ - 1));
    }
    for (long c = from; c < fillColumn_; ++c) {
      SpoolCell& cell = cells[static_cast<size_t>(c - 1)];
      // The pattern is counted from the end of the text, even left of the paper: with the cursor
      // at -1, column 1 takes index 2, modulo the pattern's length.
      cell.byte =
          printable(fillPattern_[static_cast<size_t>(c - cursorColumn_) % fillPattern_.size()]);
      cell.attributes = attributes_;
    }
    if (cursorColumn_ < fillColumn_) cursorColumn_ = fillColumn_;
  }
  if (lost) {
    problem("text beyond column " + std::to_string(kSheetColumns) + ", the sheet's edge");
  }
  if (advance > kSheetLines || advance < -kSheetLines) {
    problem("line advance of " + std::to_string(advance) + " is more than a sheet holds (" +
            std::to_string(kSheetLines) + " lines)");
    advance = advance > 0 ? kSheetLines : -kSheetLines;
  }
  // An advance of 0 keeps line and column, so the next piece can go on or print over this line.
  if (advance != 0) {
    cursorLine_ += advance;
    cursorColumn_ = 1;
  }
}

bool SpoolReader::put(long column, std::string_view bytes) {
  std::vector<SpoolCell>& cells = page_.lines[static_cast<size_t>(cursorLine_ - 1)];
  // Left of the paper is lost without a word: a page header longer than the line starts there.
  size_t skip = column < 1 ? static_cast<size_t>(1 - column) : 0;
  if (skip >= bytes.size()) return true;
  const long from = column + static_cast<long>(skip);
  if (from > kSheetColumns) return !hasNonBlank(bytes.substr(skip));
  size_t count = bytes.size() - skip;
  bool kept = true;
  // Five bytes at column 238 would end at 242: three fit, and the other two count as lost unless
  // both are blank.
  if (from + static_cast<long>(count) - 1 > kSheetColumns) {
    const size_t fits = static_cast<size_t>(kSheetColumns - from + 1);
    kept = !hasNonBlank(bytes.substr(skip + fits));
    count = fits;
  }
  const size_t end = static_cast<size_t>(from - 1) + count;
  // The line only grows, so a shorter piece printed over it leaves the cells to its right as they
  // were.
  if (cells.size() < end) cells.resize(end);
  SpoolCell* cell = cells.data() + (from - 1);
  const char* p = bytes.data() + skip;
  for (size_t i = 0; i < count; ++i) {
    cell[i].byte = printable(p[i]);
    cell[i].attributes = attributes_;
  }
  return kept;
}

void SpoolReader::problem(std::string message) { problem(lineNumber_, std::move(message)); }

void SpoolReader::problem(long lineNumber, std::string message) {
  // The first problems are kept and later ones only counted; takeProblems() turns the count into
  // one closing entry with the last line left out.
  if (problems_.size() < kProblemsHeld) {
    Problem found;
    found.line = lineNumber;
    found.message = std::move(message);
    problems_.push_back(std::move(found));
  } else {
    ++problemsLeftOut_;
    lastLeftOutLine_ = lineNumber;
  }
}

// Without a comma, find() gives npos and the whole rest is the address.
std::string_view sendLineAddress(std::string_view rest) { return rest.substr(0, rest.find(',')); }

bool isMailed(const SpoolDocument& document) {
  return document.index >= 0 && !trimBlanks(document.mailAddress).empty();
}

}  // namespace qor
