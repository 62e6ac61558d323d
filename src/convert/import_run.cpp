/*
 * Carries out the commands: takes the file names from command.words, hands the work to the
 * converters, and turns their results into messages and an exit status. words[1] picks the variant
 * where there is one, words[2] is the input and words[3] the output. The caller must have checked
 * that these are present; only convertTemplate accepts a missing output. The two commands that
 * write data sources share wordsOptions() before the work and finishRecords() after it.
 */
#include "convert/import_run.h"

#include "base/code_page.h"
#include "base/line_reader.h"
#include "base/problem.h"
#include "base/visible_text.h"
#include "convert/character_set.h"
#include "convert/csv_export.h"
#include "convert/data_source_words.h"
#include "convert/output_file.h"
#include "convert/template_notation.h"
#include "merge/template_interpreter.h"
#include "platform/host_fs.h"
#include "platform/replacing_file.h"

namespace qor {
namespace {

// "qorimport: FILE[:ROW[:COLUMN]]: error: text" for each message shown, and a count of those
// left out. True when there were errors.
bool report(const ImportMessages& messages, const std::string& input, std::ostream& err) {
  // Works on a copy of each message, since the file name is filled in and the text altered for
  // display.
  for (Problem shown : messages.shown()) {
    if (shown.file.empty()) shown.file = input;
    // A message may quote the file's bytes: none reaches the terminal as a control.
    shown.file = visibleText(shown.file);
    shown.message = visibleText(shown.message);
    err << formatProblem("qorimport", shown) << "\n";
  }
  // Counts what was shown by severity, because the list mixes both. With 25 input errors, 20 are
  // shown and the line below says 5 more.
  long errorsShown = 0, warningsShown = 0;
  for (const Problem& m : messages.shown()) {
    (m.severity == Severity::kWarning ? warningsShown : errorsShown) += 1;
  }
  if (messages.errorCount() > errorsShown) {
    err << "qorimport: " << input << ": " << messages.errorCount() - errorsShown
        << " more error(s) not shown\n";
  }
  if (messages.warningCount() > warningsShown) {
    err << "qorimport: " << input << ": " << messages.warningCount() - warningsShown
        << " more warning(s) not shown\n";
  }
  return messages.errorCount() > 0;
}

// The end of a command that writes a data source: its messages, then what became of the output;
// the exit status (2 when a file failed, 1 for errors in the input).
int finishRecords(const ImportMessages& messages, bool inputFailed, long rows,
                  const std::string& input, const std::string& output, std::ostream& out,
                  std::ostream& err) {
  // Warnings are printed on success too. inputFailed matters only along with an error, so a
  // converter that sets it must also add a message, as addAmountWords does; otherwise this would
  // return 0.
  if (report(messages, input, err)) {
    // The advice to mend the input fits only faults in its content, not a file that could not be
    // read or written.
    if (!inputFailed) {
      err << "qorimport: " << output << ": nothing written; mend the input and run again\n";
    }
    return inputFailed ? 2 : 1;
  }
  out << "qorimport: " << output << ": " << rows << " record(s) written\n";
  return 0;
}

// The codes of the language sections of the template at `path`, as the letter run collects
// them; false, with a message, when it cannot be read or has none.
bool readTemplateLanguages(const std::string& path, std::string* languages, std::ostream& err) {
  LineReader in;
  if (!in.open(path)) {
    err << "qorimport: " << path << ": error: the template cannot be read; give the path of "
        << "the template file\n";
    return false;
  }
  std::string line;
  while (in.readLine(&line)) {
    const TemplateLineInfo info = classifyTemplateLine(line);
    if (info.kind == TemplateLineInfo::kLanguage) *languages += info.text;
  }
  // The loop appends, so this test means "none found" only if the string came in empty. It does:
  // the argument parser leaves templateLanguages unset.
  if (languages->empty()) {
    err << "qorimport: " << path << ": error: the template has no language section, so its "
        << "letters print nothing; give the template the letters print\n";
    return false;
  }
  return true;
}

// The words options of `command` with the template's languages; false, with a message, on a
// usage error.
bool wordsOptions(const ImportCommand& command, AmountWordsOptions* options, std::ostream& err) {
  *options = command.amountWords;
  return command.templatePath.empty() ||
         readTemplateLanguages(command.templatePath, &options->templateLanguages, err);
}

}  // namespace

int importData(const ImportCommand& command, std::ostream& out, std::ostream& err, bool terminal) {
  CsvImportOptions options = command.import;
  // Any word but "letters" is taken as labels, so the caller must have ruled out others.
  options.mode = command.words[1] == "letters" ? ReadMode::kLetter : ReadMode::kLabel;
  const std::string& input = command.words[2];
  const std::string& output = command.words[3];
  // The template is read before the conversion starts, so a bad one ends the command with the
  // output untouched.
  if (!wordsOptions(command, &options.words, err)) return 2;
  if (terminal) {
    // The carriage return makes each count overwrite the one before. The callback holds a
    // reference to err, which outlives the importCsv call it is used in.
    options.progress = [&err](long rows) {
      err << "\rqorimport: " << rows << " rows read" << std::flush;
    };
  }
  const CsvImportResult result = importCsv(input, output, options);
  // Returns to the start of the line and erases it, so that the messages do not begin behind the
  // last count.
  if (terminal) err << "\r\x1b[K" << std::flush;
  return finishRecords(result.messages, result.inputFailed, result.rows, input, output, out, err);
}

int addWords(const ImportCommand& command, std::ostream& out, std::ostream& err) {
  const std::string& input = command.words[2];
  const std::string& output = command.words[3];
  AmountWordsOptions options;
  if (!wordsOptions(command, &options, err)) return 2;
  // Of the import options only strict applies here: the input is already a data source, with no
  // delimiter or encoding to choose.
  const DataSourceWordsResult result = addAmountWords(input, output, options, command.import.strict);
  return finishRecords(result.messages, result.inputFailed, result.rows, input, output, out, err);
}

int exportData(const ImportCommand& command, std::ostream& out, std::ostream& err) {
  const std::string& input = command.words[2];
  const std::string& output = command.words[3];
  const CsvExportResult result = exportCsv(input, output, command.exportOptions);
  // Warnings alone do not make report() true, so an export with warnings still goes on to the
  // count and status 0.
  if (report(result.messages, input, err)) return result.inputFailed ? 2 : 1;
  out << "qorimport: " << output << ": " << result.rows << " row(s) written\n";
  return 0;
}

int convertTemplate(const ImportCommand& command, std::ostream& out, std::ostream& err) {
  const bool decode = command.words[1] == "decode";
  const std::string& input = command.words[2];
  std::string bytes;
  // The input is read whole before the output is opened, so both may be the same path.
  if (!readWholeFile(input, &bytes)) {
    err << "qorimport: " << input << ": error: the file cannot be read; give the path of a "
        << "readable file\n";
    return 2;
  }
  std::string result;
  if (decode) {
    Cp850ToUtf8 toUtf8;
    if (!toUtf8.ready()) {
      err << "qorimport: iconv cannot convert code page 850 on this host\n";
      return 2;
    }
    result = decodeTemplate(bytes, toUtf8);
  } else {
    Cp850Converter fromUtf8;
    std::string error;
    if (!fromUtf8.open(InputEncoding::kUtf8, command.import.transliterate, &error)) {
      err << "qorimport: " << error << "\n";
      return 2;
    }
    ImportMessages messages;
    const bool encoded = encodeTemplate(bytes, fromUtf8, &result, &messages);
    // The return value of report() is not needed, as encoded decides; the call is made either way
    // so that warnings show on success as well.
    report(messages, input, err);
    if (!encoded) {
      err << "qorimport: " << input << ": nothing written; mend the lines above and run again\n";
      return 1;
    }
  }
  // Without an output file the result itself goes to out, so no status line is mixed in. The flush
  // comes before the stream is tested, so that a failed write gives status 2.
  if (command.words.size() < 4) {
    out << result << std::flush;
    return out ? 0 : 2;
  }
  const std::string& output = command.words[3];
  ReplacingFile file;
  // A failed open and a failed commit both fall through to the message below, with the reason
  // taken from file. Success prints nothing, unlike the data commands.
  if (openReplacingFile(&file, output)) {
    file.write(result);
    if (file.commit()) return 0;
  }
  err << "qorimport: " << output << ": error: " << file.error() << "\n";
  return 2;
}

}  // namespace qor
