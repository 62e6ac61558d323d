/*
 * Turns template bytes into escaped text and back. decodeTemplate walks the bytes once,
 * remembering whether it is at a line start, because there the bytes 1 to 9 and 127 get names of
 * their own. encodeTemplate walks the text, sends the stretches between escapes through the
 * converter, and looks up escapes with escapedByte. It goes on after an error, except for text
 * behind {END}, so that one call can report several lines. The two must change together, since
 * encoding has to undo each escape that decoding writes.
 */
#include "convert/template_notation.h"

#include <cstdio>
#include <vector>

#include "base/text.h"

namespace qor {

namespace {

constexpr unsigned char kDirective = 127;

std::string hexEscape(unsigned char c) {
  char text[8];
  std::snprintf(text, sizeof text, "{x%02X}", c);
  return text;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The byte an escape's name stands for, or -1. {CR} and {END} are handled by the caller.
int escapedByte(std::string_view name) {
  // Names match in any letter case, so {d} and {x1a} work as {D} and {x1A} do.
  const std::string upper = toUpperAscii(name);
  if (upper == "D") return kDirective;
  if (upper == "B") return 16;
  if (upper == "U") return 17;
  if (upper == "I") return 18;
  if (upper == "TAB") return 9;
  if (upper == "LF") return 10;
  // {F0} is byte 1 and {F8} byte 9; the digit 9 is refused, as it would give 10, the LF.
  if (upper.size() == 2 && upper[0] == 'F' && upper[1] >= '0' && upper[1] <= '8') {
    return upper[1] - '0' + 1;
  }
  if (upper.size() == 3 && upper[0] == 'X' && hexDigit(upper[1]) >= 0 && hexDigit(upper[2]) >= 0) {
    return hexDigit(upper[1]) * 16 + hexDigit(upper[2]);
  }
  return -1;
}

}  // namespace

std::string decodeTemplate(std::string_view bytes, const Cp850ToUtf8& toUtf8) {
  std::string text;
  text.reserve(bytes.size() + bytes.size() / 8);
  bool lineStart = true;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == 13) {
      // CR LF becomes a bare line break; a CR followed by anything else, or by nothing, needs {CR}
      // to be told apart.
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
        ++i;
      } else {
        text += "{CR}";
      }
      text += '\n';
      lineStart = true;
      continue;
    }
    // The line-start tests must precede the others: byte 9 is {F8} here but {TAB} further on, and
    // 127 is {D} here but {x7F} later.
    if (lineStart && c == kDirective) {
      text += "{D}";
    } else if (lineStart && c >= 1 && c <= 9) {
      text += "{F";
      text += static_cast<char>('0' + c - 1);
      text += '}';
    } else if (c == 16) {
      text += "{B}";
    } else if (c == 17) {
      text += "{U}";
    } else if (c == 18) {
      text += "{I}";
    } else if (c == 9) {
      text += "{TAB}";
    } else if (c == 10) {
      // An LF without CR leaves the line open, so a byte 2 after it is {x02} and not {F1}.
      text += "{LF}";
    } else if (c == '{') {
      text += "{{";
    } else if (c < 32 || c == 127 || c == 0xF0 || c == 0xFF) {
      // Controls, and the soft hyphen and no-break space, which an editor would not show.
      text += hexEscape(c);
    } else if (c < 128) {
      text += static_cast<char>(c);
    } else {
      text += toUtf8.character(c);
    }
    lineStart = false;
  }
  // Marks bytes that stop in mid-line, where encodeTemplate would otherwise add CR LF. Empty input
  // leaves lineStart true and gives empty text.
  if (!lineStart) text += "{END}\n";
  return text;
}

bool encodeTemplate(std::string_view text, Cp850Converter& fromUtf8, std::string* bytes,
                    ImportMessages* messages) {
  bytes->clear();
  // Errors already in `messages` must not fail this call, so the count on entry is the baseline.
  const long errorsBefore = messages->errorCount();
  // An editor may have put a byte-order mark first; it is no part of the template.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  long line = 1;
  bool pending = false;  // bytes written since the last line end
  size_t i = 0;
  // Returns `at` unchanged when no line break stands there, which callers use as the test.
  auto skipLineBreak = [&](size_t at) -> size_t {
    if (at < text.size() && text[at] == '\n') return at + 1;
    if (at + 1 < text.size() && text[at] == '\r' && text[at + 1] == '\n') return at + 2;
    return at;
  };
  std::string piece;
  std::vector<Replacement> replacements;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\n' || c == '\r') {
      if (c == '\r' && skipLineBreak(i) == i) {
        messages->error(line, 0,
                        "a CR stands alone; end the line with a line break, or write {CR} for "
                        "a line ended by a CR alone");
        ++i;
        continue;
      }
      bytes->append("\r\n");
      pending = false;
      i = skipLineBreak(i);
      ++line;
      continue;
    }
    if (c == '{') {
      if (i + 1 < text.size() && text[i + 1] == '{') {
        bytes->push_back('{');
        pending = true;
        i += 2;
        continue;
      }
      // Stopping at a line end keeps an unclosed brace from swallowing the following lines; the
      // loop resumes at the break, so `line` stays right.
      const size_t close = text.find_first_of("}\r\n", i + 1);
      if (close == std::string_view::npos || text[close] != '}') {
        messages->error(line, 0, "a { has no } on its line; write {{ for the brace itself");
        i = close == std::string_view::npos ? text.size() : close;
        continue;
      }
      const std::string_view name = text.substr(i + 1, close - i - 1);
      i = close + 1;
      const std::string upper = toUpperAscii(name);
      if (upper == "CR") {
        bytes->push_back('\r');
        // The CR has ended the line, so no CR LF may be added at the end: "x{CR}" gives only "x"
        // and a CR.
        pending = false;
        const size_t next = skipLineBreak(i);
        if (next != i) ++line;
        i = next;
        continue;
      }
      if (upper == "END") {
        const size_t next = skipLineBreak(i);
        if (next != text.size()) {
          messages->error(line, 0,
                          "{END} ends the template, yet text follows it; remove what follows, "
                          "or the {END}");
        }
        // Returns before the final CR LF is added, which is how a last line keeps its missing line
        // end.
        return messages->errorCount() == errorsBefore;
      }
      const int byte = escapedByte(name);
      if (byte < 0) {
        messages->error(line, 0,
                        "{" + std::string(name) +
                            "} is no escape; the escapes are {D}, {F0} to {F8}, {B}, {U}, {I}, "
                            "{TAB}, {LF}, {CR}, {xHH}, {END}, and {{ for the brace itself");
        continue;
      }
      bytes->push_back(static_cast<char>(byte));
      pending = true;
      continue;
    }
    // text[i] is none of the stop characters here, so the run has at least one byte and the loop
    // moves on.
    const size_t end = text.find_first_of("{\r\n", i);
    const std::string_view run =
        text.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
    piece.clear();
    ConversionProblem problem;
    replacements.clear();
    if (!fromUtf8.convert(run, &piece, &problem, &replacements)) {
      if (problem.kind == ConversionProblem::kInvalid) {
        messages->error(line, 0, "the line is not UTF-8 text; save the file as UTF-8");
      } else {
        messages->error(line, 0,
                        "\"" + problem.shown +
                            "\" has no form in code page 850; replace it with a character the "
                            "code page has, or give --translit to write the closest one");
      }
    }
    for (const Replacement& r : replacements) {
      messages->warning(line, 0,
                        "\"" + r.original + "\" is written as the closest character code page "
                        "850 has");
    }
    // What a failed conversion left in `piece` is appended too; the result is false then anyway.
    bytes->append(piece);
    pending = pending || !run.empty();
    i += run.size();
  }
  // Every line decodeTemplate writes ends with a line break; one an editor left without it
  // still ends the same way.
  if (pending) bytes->append("\r\n");
  return messages->errorCount() == errorsBefore;
}

}  // namespace qor
