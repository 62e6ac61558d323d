#include "app/import_program.h"

#include "app/version.h"
#include "base/code_page.h"
#include "base/line_reader.h"
#include "base/visible_text.h"
#include "convert/amount_words_field.h"
#include "convert/character_set.h"
#include "convert/csv_export.h"
#include "convert/csv_import.h"
#include "convert/data_source_words.h"
#include "convert/output_file.h"
#include "convert/template_notation.h"
#include "merge/template_interpreter.h"
#include "platform/host_fs.h"
#include "platform/replacing_file.h"

namespace qor {

namespace {

constexpr const char* kUsage =
    "usage: qorimport [OPTIONS] data letters|labels INPUT.csv OUTPUT\n"
    "       qorimport [OPTIONS] data export INPUT OUTPUT.csv\n"
    "       qorimport --words COLUMN=FIELD [OPTIONS] data words INPUT OUTPUT\n"
    "       qorimport template decode FILE [OUT]\n"
    "       qorimport template encode FILE [OUT]\n";

constexpr const char* kHelp =
    "\n"
    "data letters|labels  a spreadsheet's CSV (first row: the field names) into a data source\n"
    "                     for circular letters or for labels (code page 850, CR LF)\n"
    "data export          a data source into a UTF-8 CSV file, as the letter run reads it\n"
    "data words           a letter data source with the fields of --words added\n"
    "template decode      a template into UTF-8 text, its control bytes shown as {escapes}\n"
    "template encode      such a text back into the template's bytes\n"
    "Without OUT a template goes to standard output.\n"
    "\n"
    "options:\n"
    "  --delimiter C       the CSV's delimiter: \",\", \";\" or \"tab\" (import: found from\n"
    "                      the first row; export: \",\")\n"
    "  --encoding E        the CSV's characters: utf-8 (the default, with or without a\n"
    "                      byte-order mark), windows-1252 or latin1\n"
    "  --map FIELD=COLUMN  the column named COLUMN becomes the field FIELD (repeatable)\n"
    "  --translit          write a character code page 850 lacks as the closest one, with a\n"
    "                      warning, instead of stopping (data and template encode)\n"
    "  --words COLUMN=FIELD[,OPTION...]\n"
    "                      letters: add the field FIELD, the amount of COLUMN in words, in\n"
    "                      each letter's language (repeatable). Options: currency=ONE/MANY\n"
    "                      (the currency's name after the units, as in currency=euro/euros),\n"
    "                      masculine or feminine (a whole number, not money)\n"
    "  --template FILE     the words are in the section of FILE each letter prints in\n"
    "  --language CODE     the language of records without DESLANG (the suite's Idioma):\n"
    "                      CAT (the default), GLG, OCI or SPA\n"
    "  --strict            import: values the merge would print wrong or not at all (a\n"
    "                      DESLANG none of the four codes, a short row ...) are errors\n"
    "  --labels            export: read the data source as the label run does\n"
    "  --bom               export: start the CSV with a byte-order mark\n"
    "  --exact             export: every value as it is, even one a spreadsheet would run as a\n"
    "                      formula (by default those get a leading apostrophe, with a warning)\n"
    "  --help, --version\n"
    "\n"
    "Exit status: 0 done, 1 the input has errors (nothing written), 2 usage or file error.\n"
    "See docs/import.md.\n";

struct Command {
  std::vector<std::string> words;
  CsvImportOptions import;
  CsvExportOptions exportOptions;
  AmountWordsOptions amountWords;
  std::string templatePath;
  bool delimiterGiven = false;
  bool help = false;
  bool version = false;
};

// Reads the options wherever they stand; false, with a message, on a usage error.
bool parseCommand(const std::vector<std::string>& args, Command* command, std::string* error) {
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      command->words.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    std::string value;
    bool hasValue = false;
    const size_t equals = arg.find('=');
    if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
      arg.resize(equals);
      hasValue = true;
    }
    auto takeValue = [&]() {
      if (hasValue) return true;
      if (i + 1 >= args.size()) {
        *error = arg + " needs a value";
        return false;
      }
      value = args[++i];
      return true;
    };
    if (arg == "--help") {
      command->help = true;
    } else if (arg == "--version") {
      command->version = true;
    } else if (arg == "--translit") {
      command->import.transliterate = true;
    } else if (arg == "--strict") {
      command->import.strict = true;
    } else if (arg == "--labels") {
      command->exportOptions.mode = ReadMode::kLabel;
    } else if (arg == "--bom") {
      command->exportOptions.byteOrderMark = true;
    } else if (arg == "--exact") {
      command->exportOptions.exactValues = true;
    } else if (arg == "--delimiter") {
      if (!takeValue()) return false;
      char delimiter = 0;
      if (value == "," || value == ";") delimiter = value[0];
      if (value == "tab" || value == "\\t" || value == "\t") delimiter = '\t';
      if (delimiter == 0) {
        *error = "--delimiter takes \",\", \";\" or \"tab\", not \"" + value + "\"";
        return false;
      }
      command->import.delimiter = delimiter;
      command->exportOptions.delimiter = delimiter;
      command->delimiterGiven = true;
    } else if (arg == "--encoding") {
      if (!takeValue()) return false;
      std::string name;
      for (char c : value) name += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      if (name == "utf-8" || name == "utf8") {
        command->import.encoding = InputEncoding::kUtf8;
      } else if (name == "windows-1252" || name == "cp1252") {
        command->import.encoding = InputEncoding::kWindows1252;
      } else if (name == "latin1" || name == "latin-1" || name == "iso-8859-1") {
        command->import.encoding = InputEncoding::kLatin1;
      } else {
        *error = "--encoding takes utf-8, windows-1252 or latin1, not \"" + value + "\"";
        return false;
      }
    } else if (arg == "--words") {
      if (!takeValue()) return false;
      WordsRequest request;
      if (!parseWordsRequest(value, &request, error)) return false;
      command->amountWords.requests.push_back(request);
    } else if (arg == "--template") {
      if (!takeValue()) return false;
      command->templatePath = value;
    } else if (arg == "--language") {
      if (!takeValue()) return false;
      if (value != "CAT" && value != "GLG" && value != "OCI" && value != "SPA") {
        *error = "--language takes CAT, GLG, OCI or SPA, not \"" + value + "\"";
        return false;
      }
      command->amountWords.runLanguage = value;
    } else if (arg == "--map") {
      if (!takeValue()) return false;
      const size_t at = value.find('=');
      if (at == std::string::npos || at == 0 || at + 1 == value.size()) {
        *error = "--map takes FIELD=COLUMN, as in --map DES2=Adreça, not \"" + value + "\"";
        return false;
      }
      command->import.renames.emplace_back(value.substr(0, at), value.substr(at + 1));
    } else {
      *error = "unknown option " + arg;
      return false;
    }
  }
  return true;
}

// "qorimport: FILE[:ROW[:COLUMN]]: error: text" for each message shown, and a count of those
// left out. True when there were errors.
bool report(const ImportMessages& messages, const std::string& input, std::ostream& err) {
  for (Problem shown : messages.shown()) {
    if (shown.file.empty()) shown.file = input;
    // A message may quote the file's bytes: none reaches the terminal as a control.
    shown.file = visibleText(shown.file);
    shown.message = visibleText(shown.message);
    err << formatProblem("qorimport", shown) << "\n";
  }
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
  if (languages->empty()) {
    err << "qorimport: " << path << ": error: the template has no language section, so its "
        << "letters print nothing; give the template the letters print\n";
    return false;
  }
  return true;
}

// The words options of `command` with the template's languages; false, with a message, on a
// usage error.
bool wordsOptions(const Command& command, AmountWordsOptions* options, std::ostream& err) {
  *options = command.amountWords;
  if (!command.templatePath.empty() && options->requests.empty()) {
    err << "qorimport: --template goes with --words\n" << kUsage;
    return false;
  }
  return command.templatePath.empty() ||
         readTemplateLanguages(command.templatePath, &options->templateLanguages, err);
}

int importData(const Command& command, std::ostream& out, std::ostream& err, bool terminal) {
  CsvImportOptions options = command.import;
  options.mode = command.words[1] == "letters" ? ReadMode::kLetter : ReadMode::kLabel;
  const std::string& input = command.words[2];
  const std::string& output = command.words[3];
  if (options.mode == ReadMode::kLabel && !command.amountWords.requests.empty()) {
    err << "qorimport: --words is for letters: labels print only DES0 to DES4\n";
    return 2;
  }
  if (!wordsOptions(command, &options.words, err)) return 2;
  if (terminal) {
    options.progress = [&err](long rows) {
      err << "\rqorimport: " << rows << " rows read" << std::flush;
    };
  }
  const CsvImportResult result = importCsv(input, output, options);
  if (terminal) err << "\r\x1b[K" << std::flush;
  if (report(result.messages, input, err)) {
    if (!result.inputFailed) {
      err << "qorimport: " << output << ": nothing written; mend the input and run again\n";
    }
    return result.inputFailed ? 2 : 1;
  }
  out << "qorimport: " << output << ": " << result.rows << " record(s) written\n";
  return 0;
}

int addWords(const Command& command, std::ostream& out, std::ostream& err) {
  const std::string& input = command.words[2];
  const std::string& output = command.words[3];
  AmountWordsOptions options;
  if (command.amountWords.requests.empty()) {
    err << "qorimport: data words needs --words COLUMN=FIELD\n" << kUsage;
    return 2;
  }
  if (!wordsOptions(command, &options, err)) return 2;
  const DataSourceWordsResult result = addAmountWords(input, output, options);
  if (report(result.messages, input, err)) {
    if (!result.inputFailed) {
      err << "qorimport: " << output << ": nothing written; mend the input and run again\n";
    }
    return result.inputFailed ? 2 : 1;
  }
  out << "qorimport: " << output << ": " << result.rows << " record(s) written\n";
  return 0;
}

int exportData(const Command& command, std::ostream& out, std::ostream& err) {
  const std::string& input = command.words[2];
  const std::string& output = command.words[3];
  const CsvExportResult result = exportCsv(input, output, command.exportOptions);
  if (report(result.messages, input, err)) return result.inputFailed ? 2 : 1;
  out << "qorimport: " << output << ": " << result.rows << " row(s) written\n";
  return 0;
}

int convertTemplate(const Command& command, std::ostream& out, std::ostream& err) {
  const bool decode = command.words[1] == "decode";
  const std::string& input = command.words[2];
  std::string bytes;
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
    report(messages, input, err);
    if (!encoded) {
      err << "qorimport: " << input << ": nothing written; mend the lines above and run again\n";
      return 1;
    }
  }
  if (command.words.size() < 4) {
    out << result << std::flush;
    return out ? 0 : 2;
  }
  const std::string& output = command.words[3];
  ReplacingFile file;
  if (openReplacingFile(&file, output)) {
    file.write(result);
    if (file.commit()) return 0;
  }
  err << "qorimport: " << output << ": error: " << file.error() << "\n";
  return 2;
}

}  // namespace

int runImport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              bool terminal) {
  Command command;
  std::string error;
  if (!parseCommand(args, &command, &error)) {
    err << "qorimport: " << error << "\n" << kUsage;
    return 2;
  }
  if (command.help) {
    out << kUsage << kHelp;
    return 0;
  }
  if (command.version) {
    out << "qorimport " << kQorVersion << "\n";
    return 0;
  }
  const std::vector<std::string>& w = command.words;
  if (w.size() == 4 && w[0] == "data" && (w[1] == "letters" || w[1] == "labels")) {
    return importData(command, out, err, terminal);
  }
  if (w.size() == 4 && w[0] == "data" && w[1] == "export") return exportData(command, out, err);
  if (w.size() == 4 && w[0] == "data" && w[1] == "words") return addWords(command, out, err);
  if ((w.size() == 3 || w.size() == 4) && w[0] == "template" &&
      (w[1] == "decode" || w[1] == "encode")) {
    return convertTemplate(command, out, err);
  }
  err << (w.empty() ? std::string("qorimport: a command is needed\n")
                    : "qorimport: unknown command \"" + w[0] + (w.size() > 1 ? " " + w[1] : "") +
                          "\" or wrong number of files\n")
      << kUsage;
  return 2;
}

}  // namespace qor
