/*
 * Turns a CSV file into a data source in code page 850, a chunk at a time. importCsv prepares the
 * converters, opens the input and then the output, and hands both to CsvImporter::run. There
 * libcsv calls back for each field, gathered in row_, and for each row end, which sends row 1 to
 * header() and later rows to record(). Accepted rows pass through writer_ into buffer_, and
 * flush() hands that on only while no error is counted. Errors do not end the run at once, so one
 * pass can report several, and any error makes importCsv discard the output.
 */
#include "convert/csv_import.h"

#include <csv.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "base/code_page.h"
#include "base/text.h"
#include "convert/output_file.h"
#include "convert/record_warnings.h"
#include "merge/data_source_writer.h"
#include "platform/host_fs.h"
#include "platform/replacing_file.h"

namespace qor {

namespace {

// Both the size of a read and the fill at which buffer_ is flushed.
constexpr size_t kChunk = 64 * 1024;
// 65536, so progress is called after data rows 65536, 131072 and so on.
constexpr long kProgressRows = 1 << 16;

// Blanks around an unquoted field are part of its value, as spreadsheets write them.
int noSpace(unsigned char) { return 0; }

// The delimiter the header row (the file's first row outside quotes) uses most; "," when it
// has none of them.
char findDelimiter(std::string_view head) {
  long commas = 0, semicolons = 0, tabs = 0;
  bool quoted = false;
  for (char c : head) {
    if (c == '"') {
      // A doubled quote inside a quoted field flips this twice and so leaves it as it was.
      quoted = !quoted;
    } else if (!quoted) {
      if (c == '\r' || c == '\n') break;
      commas += c == ',';
      semicolons += c == ';';
      tabs += c == '\t';
    }
  }
  // The comma wins its ties and the semicolon wins over the tab: "A;B;C,D" has two semicolons to
  // one comma and gives ";", while "A;B,C" gives ",".
  if (semicolons > commas && semicolons >= tabs) return ';';
  if (tabs > commas && tabs > semicolons) return '\t';
  return ',';
}

// Two upper-case digits, so that "U+00" followed by hex(9) reads U+0009.
std::string hex(unsigned char c) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", c);
  return text;
}

// A field name a template can refer to: letters A to Z and digits only.
bool isReferenceName(std::string_view name) {
  for (char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'))) return false;
  }
  // The loop finds nothing wrong with an empty name, so it is refused here.
  return !name.empty();
}

// Holds the state of one import. start() must succeed before run(), and an object serves a single
// run, as the row count and the names are not reset. The options and the result are kept by
// reference and pointer and must outlive it.
class CsvImporter {
 public:
  CsvImporter(const CsvImportOptions& options, CsvImportResult* result)
      : options_(options),
        result_(result),
        messages_(result->messages),
        writer_(&buffer_),
        warnings_(options.mode, options.strict, toUtf8_) {}

  // The second converter is fixed to UTF-8 without transliteration, whatever the CSV's options
  // are: a typed name that code page 850 cannot hold is an error, not an approximation.
  bool start(std::string* error) {
    if (!converter_.open(options_.encoding, options_.transliterate, error)) return false;
    if (!typedConverter_.open(InputEncoding::kUtf8, false, error)) return false;
    return true;
  }

  void run(InputFile& input, ReplacingFile& output) {
    output_ = &output;
    std::string chunk(kChunk, '\0');
    // The first chunk is read ahead of the loop because both the byte-order mark and the delimiter
    // are looked for in it.
    size_t got = input.read(chunk.data(), chunk.size());
    size_t skip = 0;
    if (got >= 3 && chunk.compare(0, 3, "\xEF\xBB\xBF") == 0) {
      if (options_.encoding != InputEncoding::kUtf8) {
        // Read as another encoding, the mark would become three letters of the first name.
        messages_.error(1, 1,
                        "the file starts with a UTF-8 byte-order mark, so it is UTF-8; leave "
                        "out --encoding");
        return;
      }
      skip = 3;
    }
    result_->delimiter = options_.delimiter != 0
                             ? options_.delimiter
                             : findDelimiter(std::string_view(chunk.data() + skip, got - skip));
    csv_parser parser;
    // The strict flags make libcsv report a stray quote in an unquoted field, and a quoted field
    // still open at the end, instead of accepting them.
    csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI);
    csv_set_delim(&parser, static_cast<unsigned char>(result_->delimiter));
    csv_set_space_func(&parser, noSpace);
    bool parsed = true;
    while (got > 0 && !stopped()) {
      const size_t length = got - skip;
      // csv_parse returns the number of bytes it took, so a smaller number means it stopped on an
      // error.
      if (csv_parse(&parser, chunk.data() + skip, length, onField, onRowEnd, this) != length) {
        parsed = false;
        break;
      }
      // Only the first chunk can begin with the mark.
      skip = 0;
      got = input.read(chunk.data(), chunk.size());
    }
    // A last row without a line break is delivered only by csv_fini, so this must come after all
    // the data and before the final flush.
    if (parsed && !stopped() && csv_fini(&parser, onField, onRowEnd, this) != 0) parsed = false;
    if (!parsed && csv_error(&parser) == CSV_EPARSE) {
      // rowNumber_ and used_ count what is finished, so the row and field being read are one
      // further on.
      messages_.error(rowNumber_ + 1, static_cast<long>(used_) + 1,
                      "the field's quotes do not pair up (a quoted field not closed, or a quote "
                      "inside an unquoted field); double every quote inside a quoted field");
    } else if (!parsed) {
      messages_.error(rowNumber_ + 1, static_cast<long>(used_) + 1,
                      "the field is too large to hold in memory; look for a quote that is not "
                      "closed");
    }
    csv_free(&parser);
    // The loop takes a read of zero bytes for the end of the file, so a failed read has to be told
    // apart here.
    if (input.failed()) {
      messages_.error(rowNumber_ + 1, 0, "the file could not be read to its end");
      result_->inputFailed = true;
    }
    // Also reached by a file of blank lines alone, since libcsv makes no rows of them. An error
    // already reported explains the lack of rows better, so then nothing is added.
    if (rowNumber_ == 0 && messages_.errorCount() == 0) {
      messages_.error(1, 1, "the file has no rows; its first row must name the fields");
    }
    flush();
  }

 private:
  // libcsv takes plain functions and hands back the pointer given to csv_parse, which is this
  // importer.
  static void onField(void* data, size_t length, void* self) {
    static_cast<CsvImporter*>(self)->field(static_cast<const char*>(data), length);
  }
  static void onRowEnd(int, void* self) { static_cast<CsvImporter*>(self)->rowEnd(); }

  // Reading on is pointless once there are as many errors as the messages show.
  bool stopped() const {
    return messages_.errorCount() >= static_cast<long>(ImportMessages::kShown);
  }

  void field(const char* data, size_t length) {
    // The strings in row_ are reused from row to row, so it grows to the widest row seen, and only
    // the first used_ entries belong to the current one.
    if (used_ == row_.size()) row_.emplace_back();
    if (length == 0) {
      row_[used_++].clear();
    } else {
      row_[used_++].assign(data, length);
    }
  }

  void rowEnd() {
    // Counted first, so that messages from header() and record() carry this row's number.
    ++rowNumber_;
    // run() looks at stopped() only between chunks, so the rows left in the current chunk still
    // arrive and are passed over here.
    if (!stopped()) {
      if (rowNumber_ == 1) {
        header();
      } else {
        record();
      }
    }
    used_ = 0;
    // The header is not counted, but rows refused with an error are.
    const long dataRows = rowNumber_ - 1;
    if (options_.progress && dataRows > 0 && dataRows % kProgressRows == 0) {
      options_.progress(dataRows);
    }
  }

  // The code page 850 form of `text` from the CSV (typed: from the command line), or false
  // with an error at `column`.
  bool toCodePage(std::string_view text, long column, bool typed, std::string* out) {
    out->clear();
    replacements_.clear();
    ConversionProblem problem;
    // The two converters differ in encoding and in whether they may replace a character, so typed
    // text must not go through the CSV's.
    Cp850Converter& converter = typed ? typedConverter_ : converter_;
    if (converter.convert(text, out, &problem, &replacements_)) {
      for (const Replacement& r : replacements_) {
        messages_.warning(rowNumber_, column,
                          "\"" + r.original + "\" is written as \"" +
                              toUtf8_.convert(r.replacement) +
                              "\", the closest character code page 850 has");
      }
      return true;
    }
    if (problem.kind == ConversionProblem::kInvalid) {
      messages_.error(rowNumber_, column,
                      "character " + std::to_string(problem.character) + " is not " +
                          iconvName(options_.encoding) +
                          "; save the file as UTF-8, or give the encoding it has with "
                          "--encoding windows-1252 or --encoding latin1");
    } else {
      messages_.error(rowNumber_, column,
                      "\"" + problem.shown + "\" (character " + std::to_string(problem.character) +
                          ") has no form in code page 850; replace it, or give --translit to "
                          "write the closest character");
    }
    return false;
  }

  // Checks one line of a value or a name; false, with an error, when the data source cannot
  // carry it. In letter mode a no-break space becomes a blank under --translit.
  bool checkValueLine(std::string& line, long column, ReadMode mode) {
    LineCheck check = checkLine(line, mode);
    while (check.problem == LineProblem::kMarkerByte && options_.transliterate) {
      line[check.offset] = ' ';
      messages_.warning(rowNumber_, column, "a no-break space is written as a blank");
      // The bytes before it were clean: the check goes on after it, not from the start again.
      const size_t next = check.offset + 1;
      check = checkLine(std::string_view(line).substr(next), mode);
      // The offset found is relative to the part after the blank. With no-break spaces at 3 and 7,
      // the second check starts at 4, finds offset 3 and gives 7 again.
      check.offset += next;
    }
    // Used only to name a control byte; the test keeps the index inside the line.
    const unsigned char c = check.offset < line.size() ? line[check.offset] : 0;
    switch (check.problem) {
      case LineProblem::kNone:
        return true;
      case LineProblem::kEndOfData:
        messages_.error(rowNumber_, column,
                        "the value holds the character U+001A, which ends the data for the merge "
                        "program; remove it");
        break;
      case LineProblem::kLineEnd:
        messages_.error(rowNumber_, column,
                        "a column name cannot hold a line break; put the name on one line");
        break;
      case LineProblem::kControl:
        messages_.error(rowNumber_, column,
                        "the value holds the control character U+00" + hex(c) +
                            ", which the merge program would print or misread; remove it or "
                            "put a blank in its place");
        break;
      case LineProblem::kMarkerByte:
        messages_.error(rowNumber_, column,
                        "the value holds a no-break space, where a letter's value would end; "
                        "put a blank in its place, or give --translit to do so");
        break;
    }
    return false;
  }

  void header() {
    // Set before any check can return, because record() measures the rows against it even when the
    // header is refused.
    columns_ = used_;
    names_.assign(used_, std::string());
    std::vector<bool> renamed(used_, false);
    bool ok = true;
    for (size_t i = 0; i < used_; ++i) {
      // The call stands before "&& ok" so that the remaining names are still converted, and their
      // errors reported, after one has failed.
      ok = toCodePage(row_[i], static_cast<long>(i) + 1, false, &names_[i]) && ok;
    }
    if (!ok) return;
    std::string field, column;
    for (const auto& [typedField, typedColumn] : options_.renames) {
      if (!toCodePage(typedField, 0, true, &field) || !toCodePage(typedColumn, 0, true, &column)) {
        return;
      }
      bool found = false;
      for (size_t i = 0; i < used_; ++i) {
        // A renamed column is not matched again. For columns A and B, --map B=A and then --map A=B
        // swaps the names; without the flag the second would turn the first column back to A. Two
        // columns of the same name can likewise be given new names one after the other.
        if (!renamed[i] && names_[i] == column) {
          names_[i] = field;
          renamed[i] = true;
          found = true;
          break;
        }
      }
      if (!found) {
        messages_.error(1, 0,
                        "no column is named \"" + typedColumn + "\" for --map " + typedField + "=" +
                            typedColumn + "; give a name the first row holds");
        ok = false;
      }
    }
    std::unordered_map<std::string, size_t> firstColumn;  // upper-case name -> its first column
    firstColumn.reserve(used_);
    for (size_t i = 0; i < used_; ++i) {
      const long column = static_cast<long>(i) + 1;
      if (names_[i].empty()) {
        messages_.error(1, column,
                        "column " + std::to_string(column) +
                            " has no name; name it in the first row, or remove the column");
        ok = false;
        continue;
      }
      if (!checkValueLine(names_[i], column, ReadMode::kLabel)) {
        ok = false;
        continue;
      }
      // References find fields without regard to case, so the second name would never be. One
      // look-up a column keeps the check linear in the number of columns.
      const auto [first, fresh] = firstColumn.emplace(toUpperAscii(names_[i]), i);
      if (!fresh) {
        messages_.error(1, column,
                        "column " + std::to_string(column) + " is named \"" +
                            toUtf8_.convert(names_[i]) + "\" like column " +
                            std::to_string(first->second + 1) +
                            "; give one of them another name in the first row or with --map");
        ok = false;
      }
    }
    if (!ok) return;
    // Bound before bindWords, which may add names, so these warnings are set up on the CSV's own
    // columns.
    warnings_.bindHeader(names_, &messages_);
    if (!bindWords()) return;
    if (options_.mode == ReadMode::kLetter) {
      // Goes up to used_, not names_.size(), which leaves out fields that --words has added.
      for (size_t i = 0; i < used_; ++i) {
        if (!isReferenceName(names_[i])) {
          messages_.warning(1, static_cast<long>(i) + 1,
                            "a template cannot refer to the field \"" + toUtf8_.convert(names_[i]) +
                                "\", as a reference name holds only letters A to Z and digits; "
                                "rename it with --map NAME=COLUMN");
        }
      }
    } else {
      bool present[5] = {false, false, false, false, false};
      for (const std::string& name : names_) {
        // A negative result means the name is no label line. With DES0 and DES2 present, the
        // message lists "DES1, DES3, DES4".
        const int line = labelLineOf(name);
        if (line >= 0) present[line] = true;
      }
      std::string missing;
      for (int line = 0; line < 5; ++line) {
        if (!present[line]) missing += (missing.empty() ? "DES" : ", DES") + std::to_string(line);
      }
      if (!missing.empty()) {
        messages_.warning(1, 0,
                          "no field " + missing +
                              ": labels leave those lines empty; name the columns that hold "
                              "them with --map DES0=COLUMN and so on");
      }
    }
    if (names_.empty()) return;
    writer_.writeHeader(names_);
  }

  // The fields of --words after the CSV's columns; false, with errors, when one cannot be.
  bool bindWords() {
    if (options_.words.requests.empty()) return true;
    // Converted in a copy, as the options are constant and hold the text in UTF-8 as typed.
    std::vector<WordsRequest> requests = options_.words.requests;
    for (WordsRequest& r : requests) {
      for (std::string* text : {&r.column, &r.field, &r.currencyOne, &r.currencyMany}) {
        std::string converted;
        if (!toCodePage(*text, 0, true, &converted)) return false;
        *text = converted;
      }
    }
    words_.emplace(std::move(requests), options_.words);
    if (words_->bindHeader(&names_, &messages_)) return true;
    words_.reset();  // the rows are still checked, without the words
    return false;
  }

  void record() {
    // Not names_.size(), which can also count the fields of --words that no CSV row holds.
    const size_t count = columns_;
    if (used_ > count) {
      messages_.error(rowNumber_, static_cast<long>(count) + 1,
                      "the row has " + std::to_string(used_) + " fields and the first row names " +
                          std::to_string(count) +
                          "; remove the extra delimiters, or name the column in the first row");
      return;
    }
    // Also cuts off values that derive() may have added for the previous row.
    values_.resize(count);
    bool ok = true;
    for (size_t i = 0; i < count; ++i) {
      std::string& value = values_[i];
      value.clear();
      if (i >= used_) continue;  // a spreadsheet leaves trailing empty cells out
      const long column = static_cast<long>(i) + 1;
      if (!toCodePage(row_[i], column, false, &converted_)) {
        ok = false;
        // The other columns are still checked, so a row can report an error in more than one of
        // them.
        continue;
      }
      // Any line break inside the value (CR LF, LF or CR) becomes a line of the field.
      size_t start = 0;
      for (;;) {
        // With no further break this is the end of the value, so the last line, even an empty one,
        // is handled like the others. "ab\r\ncd" gives "ab" at k = 2, then "cd" from 4.
        const size_t k = std::min(converted_.find_first_of("\r\n", start), converted_.size());
        line_.assign(converted_, start, k - start);
        if (!checkValueLine(line_, column, options_.mode)) {
          ok = false;
          break;
        }
        // After any break start is at least 1, so 0 marks the first line, which needs no separator
        // before it.
        if (start > 0) value.append("\r\n");
        value.append(line_);
        if (k == converted_.size()) break;
        // CR LF is stepped over as one break; taken as two, it would put an empty line in the
        // field.
        start = converted_.compare(k, 2, "\r\n") == 0 ? k + 2 : k + 1;
      }
    }
    if (ok) warnings_.check(rowNumber_, std::min(used_, count), values_, &messages_);
    // Runs after the warnings, which therefore see the row's values before any amounts in words
    // are filled in.
    if (ok && words_ && !words_->derive(rowNumber_, std::min(used_, count), &values_, &messages_)) {
      ok = false;
    }
    if (!ok || names_.empty()) return;
    // Rows after an earlier error still come here; flush() then drops them, so rows means
    // something only when the import succeeds.
    writer_.writeRecord(values_);
    ++result_->rows;
    if (buffer_.size() >= kChunk) flush();
  }

  void flush() {
    if (messages_.errorCount() == 0) output_->write(buffer_);
    // Emptied even when nothing is written, so that a file with errors does not pile up in memory.
    // Chunks written before the first error are undone by the discard in importCsv.
    buffer_.clear();
  }

  const CsvImportOptions& options_;
  CsvImportResult* result_;
  ImportMessages& messages_;
  Cp850Converter converter_;       // the CSV's text
  Cp850Converter typedConverter_;  // what --map gives, in UTF-8
  Cp850ToUtf8 toUtf8_;             // names and replacements shown in messages
  std::string buffer_;
  // Given the address of buffer_, which is declared, and so built, before it.
  DataSourceWriter writer_;
  // Set by run() before parsing starts, as flush() needs it.
  ReplacingFile* output_ = nullptr;
  std::vector<std::string> row_;  // the fields of the row being read; used_ of them hold it
  size_t used_ = 0;
  long rowNumber_ = 0;
  size_t columns_ = 0;  // the CSV's columns; the fields of --words come after them
  std::vector<std::string> names_;
  std::vector<std::string> values_;
  // Holds a value only after the words were bound to the header; record() skips them otherwise.
  std::optional<AmountWordsFields> words_;
  RecordWarnings warnings_;
  std::vector<Replacement> replacements_;
  // This and line_ are scratch space, kept as members so that their memory is reused for each
  // value.
  std::string converted_;
  std::string line_;
};

}  // namespace

CsvImportResult importCsv(const std::string& inputPath, const std::string& outputPath,
                          const CsvImportOptions& options) {
  CsvImportResult result;
  CsvImporter importer(options, &result);
  std::string error;
  if (!importer.start(&error)) {
    result.inputFailed = true;
    result.messages.error(0, 0, error);
    return result;
  }
  InputFile input;
  // Opened before the output, so a wrong input path never touches the output's place.
  if (!input.open(inputPath)) {
    result.inputFailed = true;
    result.messages.error(0, 0,
                          input.missing() ? "no such file; give the path of the CSV file"
                                          : "the file cannot be read; check its permissions");
    return result;
  }
  ReplacingFile output;
  if (!openReplacingFile(&output, outputPath)) {
    result.inputFailed = true;
    result.messages.outputError(outputPath, output.error());
    return result;
  }
  importer.run(input, output);
  // Errors in the CSV's content leave inputFailed false, which lets a caller tell them from files
  // that could not be read or written.
  if (result.messages.errorCount() > 0) {
    output.discard();
    return result;
  }
  // Until this succeeds the import does not count as written, even though every row was accepted.
  if (!output.commit()) {
    result.inputFailed = true;
    result.messages.outputError(outputPath, output.error());
    return result;
  }
  result.written = true;
  return result;
}

}  // namespace qor
