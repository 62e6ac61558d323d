#ifndef QOR_SPOOL_SPOOL_WRITER_H_
#define QOR_SPOOL_SPOOL_WRITER_H_

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "platform/host_fs.h"

namespace qor {

// What a caller that only looks at a spool takes from it as it is written, in place of reading
// it back (a trial run's).
struct SpoolWatch {
  // Handed what follows "SEND" of each SEND line, in spool order, as the line is written.
  std::function<void(std::string_view)> send;
  // When 0 or more, the file keeps the spool's first `keptPages` pages whole and ends before
  // the PAGE line of the next one: the rest is counted and watched, not written.
  int64_t keptPages = -1;
  // Called once, on the writing thread, when the file is closed with all it keeps: as it is cut,
  // or by close() when the spool ends before that.
  std::function<void()> kept;
};

// Writes the print spool qorprint.tmp, the one output of a run, and keeps the page arithmetic
// the merge engine relies on: lines advanced on the current page and the current page length.
// Every line ends with CR LF. Writes to a spool that could not be created are lost.
class SpoolWriter {
 public:
  // Creates or empties `path` and writes "DEVICE" + device; `watch`, when given, must outlive
  // the writing. False when the file cannot be created (the lines are then lost).
  bool open(const std::string& path, std::string_view device, const SpoolWatch* watch = nullptr);
  // For lines put together ahead, on another thread, and written by the spool's writer later:
  // writes into `bytes` from here on, with no DEVICE line.
  void openInMemory(std::string* bytes);
  // For an in-memory writer: what was written so far is appended to the string given before,
  // and the writing goes on into `bytes`.
  void writeInto(std::string* bytes) {
    file_.flush();
    file_.setMemory(bytes);
  }
  // Lines an in-memory writer put together from the start of a document, whose first line is a
  // SEND line: written as they are, with what they count; they leave the page as they left the
  // in-memory writer's. Lines that start no page leave it as it was.
  struct Piece {
    std::string_view bytes;
    int64_t pages = 0;
    int64_t documents = 0;
    int64_t mailed = 0;
    int16_t linesUsed = 0;   // at the end of the lines
    int16_t pageLength = 0;  // at the end of the lines
  };
  void writePiece(const Piece& piece);
  // For lines put together from within a page, or after pieces that started none: the page as
  // the lines before left it.
  void continuePage(int16_t linesUsed, int16_t pageLength) {
    linesUsed_ = linesUsed;
    pageLength_ = pageLength;
  }
  // "PAGE" + rendered length; pageLength := length, linesUsed := 0.
  void writePage(int16_t length);
  void writeSend(std::string_view text);
  // "*" + text.
  void writeComment(std::string_view text) { writeShortLine("*", text); }
  // "JUS" + an already normalised code; see writeJustification for the normalising writer.
  void writeJustificationLine(std::string_view normalCode) { writeShortLine("JUS", normalCode); }
  // A text line: column, the text with control bytes blanked, the advance. A page line with the
  // current length comes first when linesUsed has reached pageLength.
  void writeText(int16_t column, std::string_view text, int16_t advance) {
    // Inline, as label sheets write several of these a label: a short text between numbers of
    // one or two digits is put together here in the file's buffer, and a constant column, text
    // or advance of the caller folds away. Every other line goes the long way.
    if (linesUsed_ >= pageLength_ || text.size() > kShortText || !isShortNumber(column) ||
        !isShortNumber(advance)) {
      writeAnyText(column, text, advance);
      return;
    }
    char* line = file_.reserve(text.size() + kShortTextEdges);
    file_.commit(putShortTextLine(column, text, advance, line));
    linesUsed_ = static_cast<int16_t>(linesUsed_ + advance);
  }
  // A printed line of a letter: writeText(column, "", 0), writeJustificationLine(normalCode) and
  // writeText(0, text, advance), put together at once when they are short.
  void writePrintedLine(int16_t column, std::string_view normalCode, std::string_view text,
                        int16_t advance) {
    if (linesUsed_ >= pageLength_ || !isShortPrintedLine(column, normalCode, text, advance)) {
      writeText(column, "", 0);
      writeJustificationLine(normalCode);
      writeText(0, text, advance);
      return;
    }
    char* line = file_.reserve(printedLineRoom(normalCode, text));
    file_.commit(putPrintedLine(column, normalCode, text, advance, line));
    linesUsed_ = static_cast<int16_t>(linesUsed_ + advance);
  }
  // The bytes writePrintedLine writes for a line of short numbers and texts when no page line
  // comes first, appended to `out`, for a caller that writes the same lines again and again;
  // false, with nothing appended, for any other line.
  static bool renderPrintedLine(int16_t column, std::string_view normalCode, std::string_view text,
                                int16_t advance, std::string* out) {
    if (!isShortPrintedLine(column, normalCode, text, advance)) return false;
    const size_t at = out->size();
    out->resize(at + printedLineRoom(normalCode, text));
    out->resize(at + putPrintedLine(column, normalCode, text, advance, out->data() + at));
    return true;
  }
  // Writes bytes made by renderPrintedLine, which advance `advance` lines in all; the caller
  // knows that no page line would have come among them (linesUsed() + advance stays at most
  // pageLength(), and each line was rendered with an advance of 0 or more).
  void writeRendered(std::string_view bytes, int16_t advance) {
    file_.write(bytes);
    linesUsed_ = static_cast<int16_t>(linesUsed_ + advance);
  }
  // For a caller with work to do before close(): the lines so far start on their way to the file.
  void startClosing() { file_.flushInBackground(); }
  // False when the file was not created or any write to it failed (of a file cut after its
  // kept pages, any write of what it keeps).
  bool close();

  int16_t linesUsed() const { return linesUsed_; }
  int16_t pageLength() const { return pageLength_; }

  // What the spool holds, counted as it is written, so that nobody need read it back to know:
  // its PAGE lines, its SEND lines, and those of them that name a mail address.
  struct Tally {
    int64_t pages = 0;
    int64_t documents = 0;
    int64_t mailed = 0;
  };
  const Tally& tally() const { return tally_; }
  // What was written since the tally was `before`, as a piece laid out apart: its counts and the
  // page it ends on; its bytes are the caller's.
  Piece pieceSince(const Tally& before) const {
    Piece piece;
    piece.pages = tally_.pages - before.pages;
    piece.documents = tally_.documents - before.documents;
    piece.mailed = tally_.mailed - before.mailed;
    piece.linesUsed = linesUsed_;
    piece.pageLength = pageLength_;
    return piece;
  }

  // Whether a text line shows `c` as a blank: bytes below 32, 127 and 255. Adding 1 takes 255
  // to 0, so one comparison covers two cases.
  static bool blankedInText(unsigned char c) {
    return static_cast<unsigned char>(c + 1) <= 32 || c == 127;
  }

 private:
  static constexpr size_t kShortText = 128;

  // Sign (blank or "-"), digits, one blank, into `out`; returns the length (at most 7).
  static size_t putNumber(int16_t n, char* out);
  static bool isShortNumber(int16_t n) { return n >= 0 && n < 100; }
  // A number of 0 to 99 as it is rendered, blank, digits, blank; returns the length.
  static size_t putShortNumber(int16_t n, char* out) {
    out[0] = ' ';
    if (n < 10) {
      out[1] = static_cast<char>('0' + n);
      out[2] = ' ';
      return 3;
    }
    out[1] = static_cast<char>('0' + n / 10);
    out[2] = static_cast<char>('0' + n % 10);
    out[3] = ' ';
    return 4;
  }
  static bool isShortPrintedLine(int16_t column, std::string_view normalCode, std::string_view text,
                                 int16_t advance) {
    return text.size() <= kShortText && normalCode.size() <= kShortText && isShortNumber(column) &&
           isShortNumber(advance);
  }
  static size_t printedLineRoom(std::string_view normalCode, std::string_view text) {
    return normalCode.size() + text.size() + 2 * kShortTextEdges + 5;
  }
  // The three lines of a short printed line into `out`; returns their length.
  static size_t putPrintedLine(int16_t column, std::string_view normalCode, std::string_view text,
                               int16_t advance, char* out) {
    size_t used = putShortTextLine(column, "", 0, out);
    std::memcpy(out + used, "JUS", 3);
    used += 3;
    // Most codes are one letter, which is no call to copy.
    if (normalCode.size() == 1) {
      out[used] = normalCode[0];
    } else {
      std::memcpy(out + used, normalCode.data(), normalCode.size());
    }
    used += normalCode.size();
    out[used++] = '\r';
    out[used++] = '\n';
    return used + putShortTextLine(0, text, advance, out + used);
  }
  // Two numbers of up to 4 bytes, two commas, CR LF.
  static constexpr size_t kShortTextEdges = 12;
  // A text line of a short text between numbers of 0 to 99 into `out`; returns its length.
  static size_t putShortTextLine(int16_t column, std::string_view text, int16_t advance,
                                 char* out) {
    size_t used = putShortNumber(column, out);
    out[used++] = ',';
    if (!text.empty()) putBlanked(text, out + used);
    used += text.size();
    out[used++] = ',';
    used += putShortNumber(advance, out + used);
    out[used++] = '\r';
    out[used++] = '\n';
    return used;
  }
  // The text with its control bytes (below 32, 127 and 255) blanked. Out of line, where its
  // loops are done many bytes at a time.
  static void putBlanked(std::string_view text, char* out);

  // writeText for any line: a page first when the current one is used up, numbers of any
  // size, texts of any length.
  void writeAnyText(int16_t column, std::string_view text, int16_t advance);
  void writeNumber(int16_t n);
  // For a watched spool: hands on the SEND lines among a piece's lines, and cuts the file
  // before its first page past the kept ones.
  void watchPiece(const Piece& piece);
  // Ends the file here; what is written after is lost.
  void cutFile();
  // head + text + CR LF.
  void writeLine(std::string_view head, std::string_view text);
  // The same inline, where a letter's one-letter codes and control lines fold to a few stores.
  template <size_t kHeadSize>
  void writeShortLine(const char (&head)[kHeadSize], std::string_view text) {
    constexpr size_t kHead = kHeadSize - 1;
    if (text.size() > kShortText) {
      writeLine(std::string_view(head, kHead), text);
      return;
    }
    char* line = file_.reserve(kHead + text.size() + 2);
    std::memcpy(line, head, kHead);
    std::memcpy(line + kHead, text.data(), text.size());
    line[kHead + text.size()] = '\r';
    line[kHead + text.size() + 1] = '\n';
    file_.commit(kHead + text.size() + 2);
  }

  OutputFile file_;
  int16_t linesUsed_ = 0;
  int16_t pageLength_ = 0;
  Tally tally_;
  const SpoolWatch* watch_ = nullptr;
  bool cut_ = false;        // the file ended after its kept pages
  bool keptWhole_ = false;  // and what it kept was written whole
};

}  // namespace qor

#endif  // QOR_SPOOL_SPOOL_WRITER_H_
