#include "convert/csv_export.h"

#include <csv.h>

#include <vector>

#include "base/code_page.h"
#include "convert/output_file.h"
#include "merge/data_source_writer.h"
#include "platform/replacing_file.h"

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

// True for a value a spreadsheet would take as a formula (or, after a tab or CR, as the start of
// one): its first byte is "=", "+", "-", "@", a tab or a CR. A plain number ("-12.50", "+3")
// is no formula and is left alone.
bool runsAsFormula(std::string_view value) {
  static constexpr std::string_view kFormulaStarts = "=+-@\t\r";
  if (value.empty() || kFormulaStarts.find(value.front()) == std::string_view::npos) return false;
  if (value.front() != '-' && value.front() != '+') return true;
  size_t digits = 0, separators = 0;
  for (size_t i = 1; i < value.size(); ++i) {
    const char c = value[i];
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if ((c == '.' || c == ',') && separators == 0) {
      ++separators;
    } else {
      return true;
    }
  }
  return digits == 0;
}

// Unless the options keep every byte, puts an apostrophe before a value that would run as a
// formula, and says so for its cell.
void defuse(const CsvExportOptions& options, long row, long column, std::string* value,
            CsvExportResult* result) {
  if (options.exactValues || !runsAsFormula(*value)) return;
  const char first = value->front();
  const std::string shown = first == '\t'   ? std::string("a tab")
                            : first == '\r' ? std::string("a CR")
                                            : "\"" + std::string(1, first) + "\"";
  value->insert(0, 1, '\'');
  result->messages.warning(row, column,
                           "the value begins with " + shown +
                               ", which a spreadsheet runs as a formula: written with a leading "
                               "apostrophe; give --exact to keep it as it is");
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
    result.messages.outputError(outputPath, output.error());
    return result;
  }
  std::string buffer;
  if (options.byteOrderMark) buffer.append("\xEF\xBB\xBF");
  source.readHeader(options.mode);
  const std::vector<std::string>& names = source.fieldNames();
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) buffer.push_back(options.delimiter);
    std::string name = toUtf8.convert(names[i]);
    defuse(options, 1, static_cast<long>(i) + 1, &name, &result);
    appendField(name, options.delimiter, &buffer);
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
      defuse(options, record.number, static_cast<long>(i) + 1, &value, &result);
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
    result.messages.outputError(outputPath, output.error());
    return result;
  }
  result.written = true;
  return result;
}

}  // namespace qor
