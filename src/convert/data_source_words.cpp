/*
 * Copies a letter data source record by record, adding the fields that hold amounts in words. The
 * texts of the requests are first converted to code page 850, the encoding of the data source;
 * then the header is read and bound, and each record is checked, extended and passed to the
 * writer. A faulty record is reported and skipped so that one run can report several, but a single
 * error means the output is discarded at the end instead of committed.
 */
#include "convert/data_source_words.h"

#include <vector>

#include "base/code_page.h"
#include "convert/character_set.h"
#include "convert/output_file.h"
#include "convert/record_warnings.h"
#include "merge/data_source.h"
#include "merge/data_source_writer.h"
#include "platform/replacing_file.h"

namespace qor {

namespace {

// Bytes gathered before they are passed to the output. Whole records are added, so the buffer can
// exceed this by part of a record.
constexpr size_t kChunk = 64 * 1024;

}  // namespace

DataSourceWordsResult addAmountWords(const std::string& inputPath, const std::string& outputPath,
                                     const AmountWordsOptions& options, bool strict) {
  DataSourceWordsResult result;
  ImportMessages& messages = result.messages;
  Cp850Converter typed;
  std::string error;
  // The false turns transliteration off: a request must name its column exactly, so a character
  // without a form in code page 850 is an error below.
  if (!typed.open(InputEncoding::kUtf8, false, &error)) {
    result.inputFailed = true;
    messages.error(0, 0, error);
    return result;
  }
  std::vector<WordsRequest> requests = options.requests;
  for (WordsRequest& r : requests) {
    for (std::string* text : {&r.column, &r.field, &r.currencyOne, &r.currencyMany}) {
      std::string converted;
      ConversionProblem problem;
      if (!typed.convert(*text, &converted, &problem, nullptr)) {
        messages.error(0, 0,
                       "--words: \"" + *text +
                           "\" has a character code page 850 lacks; "
                           "write it with the characters of the code page");
        return result;
      }
      *text = converted;
    }
  }
  DataSource source;
  if (!source.open(inputPath)) {
    result.inputFailed = true;
    messages.error(0, 0, "the data source cannot be read; give the path of a readable file");
    return result;
  }
  if (source.countHeaderFields() == 0) {
    messages.error(1, 0,
                   "the file holds no header record (lines starting with \"+\", the last one "
                   "with \"*\"); give a data source");
    return result;
  }
  source.readHeader(ReadMode::kLetter);
  std::vector<std::string> names = source.fieldNames();
  // Taken before words.bindHeader() adds its names, so this stays the width of the input: records
  // are checked against it, and derive() starts from that many values.
  const size_t columns = names.size();
  Cp850ToUtf8 toUtf8;
  RecordWarnings warnings(ReadMode::kLetter, strict, toUtf8);
  warnings.bindHeader(names, &messages);
  AmountWordsFields words(std::move(requests), options);
  if (!words.bindHeader(&names, &messages)) return result;

  // Opened only now, so that the returns above leave the output path alone. The input is still
  // being read at this point; it may be the same path because the new content replaces the old
  // only at commit().
  ReplacingFile output;
  if (!openReplacingFile(&output, outputPath)) {
    result.inputFailed = true;
    messages.outputError(outputPath, output.error());
    return result;
  }
  std::string buffer;
  DataSourceWriter writer(&buffer);
  writer.writeHeader(names);
  MergeRecord record;
  std::vector<std::string> values;
  while (source.readRecord(ReadMode::kLetter, &record)) {
    if (!record.complete) {
      messages.warning(record.number, 0,
                       "the record is cut off by the end of the file and is left out, as the "
                       "letter run prints none; end its last field with a \"*\" line");
      break;
    }
    // The message points at the first missing field: with 3 names and 2 fields it gives column 3.
    if (record.fields.size() < columns) {
      // Written whole, its missing fields would print (and choose the language) differently.
      messages.error(record.number, static_cast<long>(record.fields.size()) + 1,
                     "the record has " + std::to_string(record.fields.size()) +
                         " fields, the header names " + std::to_string(columns) +
                         "; add the missing fields (empty if need be) and run again");
      continue;
    }
    values.assign(columns, std::string());
    for (size_t i = 0; i < columns; ++i) values[i] = joinedValue(record.fields[i]);
    warnings.check(record.number, columns, values, &messages);
    if (!words.derive(record.number, columns, &values, &messages)) continue;
    writer.writeRecord(values);
    ++result.rows;
    // After an error the output is bound to be discarded, so nothing more is written to it.
    if (buffer.size() >= kChunk && messages.errorCount() == 0) {
      output.write(buffer);
      buffer.clear();
    }
  }
  // Also catches errors from binding the header that did not end the run. result.rows may be above
  // 0 here; only result.written tells whether there is a file.
  if (messages.errorCount() > 0) {
    output.discard();
    return result;
  }
  output.write(buffer);
  if (!output.commit()) {
    result.inputFailed = true;
    messages.outputError(outputPath, output.error());
    return result;
  }
  result.written = true;
  return result;
}

}  // namespace qor
