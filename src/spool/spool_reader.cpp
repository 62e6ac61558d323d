#include "spool/spool_reader.h"

#include <utility>

namespace qor {
namespace {

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

bool hasNonBlank(std::string_view s) { return s.find_first_not_of(' ') != std::string_view::npos; }

// The printer shows the bytes the spool writer would have blanked as blanks.
unsigned char printable(char c) {
  unsigned char b = static_cast<unsigned char>(c);
  return (b < 32 || b == 127 || b == 255) ? ' ' : b;
}

}  // namespace

bool parseSpoolNumber(std::string_view field, int* value) {
  bool negative = false;
  if (!field.empty() && (field.front() == ' ' || field.front() == '-')) {
    negative = field.front() == '-';
    field.remove_prefix(1);
  }
  if (!field.empty() && field.back() == ' ') field.remove_suffix(1);
  if (field.empty() || field.size() > 5) return false;
  int n = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  *value = negative ? -n : n;
  return true;
}

void SpoolInterpreter::interpretLine(std::string_view line, long lineNumber) {
  if (startsWith(line, "DEVICE")) {
    preview_.device = std::string(line.substr(6));
  } else if (startsWith(line, "PAGE")) {
    int length = 0;
    if (!parseSpoolNumber(line.substr(4), &length)) {
      problem(lineNumber, "PAGE line without a readable page length");
      return;
    }
    startPage(length < 0 ? 0 : length);
  } else if (startsWith(line, "SEND")) {
    // Mail address, document path and description; the description may hold commas.
    std::string_view rest = line.substr(4);
    size_t first = rest.find(',');
    size_t second = first == std::string_view::npos ? first : rest.find(',', first + 1);
    PreviewDocument document;
    document.mailAddress = std::string(rest.substr(0, first));
    if (first != std::string_view::npos) {
      document.documentPath = std::string(rest.substr(first + 1, second - (first + 1)));
      if (second != std::string_view::npos) document.description = rest.substr(second + 1);
    }
    preview_.documents.push_back(std::move(document));
    currentDocument_ = static_cast<int>(preview_.documents.size()) - 1;
  } else if (startsWith(line, "JUS")) {
    if (!interpretJustification(line.substr(3))) {
      problem(lineNumber, "JUS line with an unknown justification code");
    }
  } else if (startsWith(line, "*")) {
    interpretControl(line.substr(1), lineNumber);
  } else {
    interpretText(line, lineNumber);
  }
}

void SpoolInterpreter::startPage(int lineCount) {
  PreviewPage page;
  page.lineCount = lineCount;
  page.lines.resize(static_cast<size_t>(lineCount));
  page.document = currentDocument_;
  preview_.pages.push_back(std::move(page));
  line_ = 1;
  column_ = 1;
}

void SpoolInterpreter::interpretControl(std::string_view text, long lineNumber) {
  if (text == "@" || text == "@e") {
    // A new document starts plain, whatever switches the last one left on.
    attributes_ = 0;
  } else if (text == "e") {
  } else if (text == "b") {
    attributes_ ^= kBold;
  } else if (text == "u") {
    attributes_ ^= kUnderline;
  } else if (text == "i") {
    attributes_ ^= kItalic;
  } else {
    problem(lineNumber, "unknown control line");
  }
}

bool SpoolInterpreter::interpretJustification(std::string_view code) {
  fillPending_ = false;
  if (code == "C" || code == "D" || code == "A" || code == "E") return true;
  // "N", blank, column, blank, and the pattern between two backslashes or nothing.
  if (code.size() < 4 || code.substr(0, 2) != "N ") return false;
  code.remove_prefix(2);
  size_t blank = code.find(' ');
  if (blank == std::string_view::npos || blank == 0) return false;
  int column = 0;
  for (char c : code.substr(0, blank)) {
    if (c < '0' || c > '9' || column > 9999) return false;
    column = column * 10 + (c - '0');
  }
  std::string_view pattern = code.substr(blank + 1);
  if (!pattern.empty()) {
    if (pattern.size() < 2 || pattern.front() != '\\' || pattern.back() != '\\') return false;
    pattern = pattern.substr(1, pattern.size() - 2);
    if (pattern.find('\\') != std::string_view::npos) return false;
  }
  fillPending_ = true;
  fillColumn_ = column;
  fillPattern_ = std::string(pattern);
  return true;
}

void SpoolInterpreter::interpretText(std::string_view line, long lineNumber) {
  size_t first = line.find(',');
  size_t last = line.rfind(',');
  if (first == std::string_view::npos || first == last) {
    problem(lineNumber, "unknown line: neither a keyword nor column, text and advance");
    return;
  }
  int column = 0;
  int advance = 0;
  if (!parseSpoolNumber(line.substr(0, first), &column)) {
    problem(lineNumber, "text line with an unreadable column");
    return;
  }
  if (!parseSpoolNumber(line.substr(last + 1), &advance)) {
    problem(lineNumber, "text line with an unreadable line advance");
    return;
  }
  std::string_view text = line.substr(first + 1, last - first - 1);
  bool filling = fillPending_;
  fillPending_ = false;

  if (preview_.pages.empty()) {
    if (hasNonBlank(text)) problem(lineNumber, "text before the first PAGE line");
    return;
  }
  const PreviewPage& page = preview_.pages.back();
  bool onPage = line_ >= 1 && line_ <= page.lineCount;
  if (!onPage && hasNonBlank(text)) {
    problem(lineNumber, "text on line " + std::to_string(line_) + " of a page of " +
                            std::to_string(page.lineCount) + " lines");
  }
  long start = column == 0 ? column_ : column;
  if (onPage) put(start, text);
  column_ = start + static_cast<long>(text.size());
  if (onPage && filling && !fillPattern_.empty()) {
    std::string fill;
    for (long c = column_; c < fillColumn_; ++c) {
      fill += fillPattern_[static_cast<size_t>(c - column_) % fillPattern_.size()];
    }
    put(column_, fill);
    column_ += static_cast<long>(fill.size());
  }
  if (advance != 0) {
    line_ += advance;
    column_ = 1;
  }
}

void SpoolInterpreter::put(long column, std::string_view bytes) {
  std::vector<PreviewCell>& cells = preview_.pages.back().lines[static_cast<size_t>(line_ - 1)];
  for (size_t i = 0; i < bytes.size(); ++i) {
    long position = column + static_cast<long>(i);
    if (position < 1) continue;  // left of the paper
    size_t index = static_cast<size_t>(position - 1);
    if (cells.size() <= index) cells.resize(index + 1);
    cells[index].byte = printable(bytes[i]);
    cells[index].attributes = attributes_;
  }
}

void SpoolInterpreter::problem(long lineNumber, std::string message) {
  preview_.problems.push_back({lineNumber, std::move(message)});
}

}  // namespace qor
