#include "convert/csv_export.h"

#include <csv.h>

#include <vector>

#include "convert/output_file.h"
#include "merge/data_source_writer.h"
#include "platform/replacing_file.h"
#include "render/code_page.h"

namespace qor {

namespace {

constexpr size_t kChunk = 64 * 1024;

// Appends `value` (UTF-8) as one CSV field: quoted, by libcsv, when it holds the delimiter, a
// quote or a line break, or starts or ends with a blank that a reader might trim.
void appendField(const std::string& value, char delimiter, std::string* out) {
  const bool quote = value.find_first_of(std::string("\"\r\n") + delimiter) != std::string::npos ||
                     (!value.empty() && (value.front() == ' ' || value.back() == ' '));
  if (!quote) {
    out->append(value);
    return;
  }
  const size_t start = out->size();
  out->resize(start + 2 * value.size() + 2);
  const size_t written =
      csv_write(out->data() + start, out->size() - start, value.data(), value.size());
  out->resize(start + written);
}

}  // namespace

CsvExportResult exportCsv(const std::string& inputPath, const std::string& outputPath,
                          const CsvExportOptions& options) {
  CsvExportResult result;
  Cp850ToUtf8 toUtf8;
  if (!toUtf8.ready()) {
    result.inputFailed = true;
    result.messages.error(0, 0, "iconv cannot convert code page 850 on this host");
    return result;
  }
  DataSource source;
  if (!source.open(inputPath)) {
    result.inputFailed = true;
    result.messages.error(0, 0, "the data source cannot be read; give the path of a readable file");
    return result;
  }
  if (source.countHeaderFields() == 0) {
    result.messages.error(1, 0,
                          "the file holds no header record (lines starting with \"+\", the last "
                          "one with \"*\"); give a data source");
    return result;
  }
  ReplacingFile output;
  if (!openReplacingFile(&output, outputPath)) {
    result.inputFailed = true;
    result.messages.outputError(output.error());
    return result;
  }
  std::string buffer;
  if (options.byteOrderMark) buffer.append("\xEF\xBB\xBF");
  source.readHeader(options.mode);
  const std::vector<std::string>& names = source.fieldNames();
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) buffer.push_back(options.delimiter);
    appendField(toUtf8.convert(names[i]), options.delimiter, &buffer);
  }
  buffer.append("\r\n");
  MergeRecord record;
  std::string value;
  while (source.readRecord(options.mode, &record)) {
    if (!record.complete) {
      result.messages.warning(record.number, 0,
                              "the record is cut off by the end of the file and is left out, as "
                              "the runs print none; end its last field with a \"*\" line");
      break;
    }
    for (size_t i = 0; i < record.fields.size(); ++i) {
      if (i > 0) buffer.push_back(options.delimiter);
      value.clear();
      const std::vector<std::string>& lines = record.fields[i].lines;
      for (size_t k = 0; k < lines.size(); ++k) {
        // Spreadsheets break lines inside a cell with LF.
        if (k > 0) value.push_back('\n');
        value.append(toUtf8.convert(lines[k]));
        if (checkLine(lines[k], options.mode).problem != LineProblem::kNone) {
          result.messages.warning(record.number, static_cast<long>(i) + 1,
                                  "the value holds a control byte (or, for letters, a no-break "
                                  "space), written as it is; imported again, it is refused");
        }
      }
      appendField(value, options.delimiter, &buffer);
    }
    // A CSV reader passes over an empty line: a record of one empty field needs its quotes.
    if (record.fields.size() == 1 && value.empty()) buffer.append("\"\"");
    buffer.append("\r\n");
    ++result.rows;
    if (buffer.size() >= kChunk) {
      output.write(buffer);
      buffer.clear();
    }
  }
  output.write(buffer);
  if (!output.commit()) {
    result.inputFailed = true;
    result.messages.outputError(output.error());
    return result;
  }
  result.written = true;
  return result;
}

}  // namespace qor
