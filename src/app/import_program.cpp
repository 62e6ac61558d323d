/*
 * Turns a qorimport command line into one call of a converter. The arguments are parsed into an
 * ImportCommand, help and version are answered at once, and the remaining words are matched
 * against the known command forms. The matching converter gets the whole command and its return
 * value becomes the exit status. A command line refused here ends with status 2 and a message on
 * `err` before a converter is called.
 */
#include "app/import_program.h"

#include "app/version.h"
#include "convert/import_run.h"

namespace qor {

namespace {

// Printed after most usage errors, and also ahead of kHelp for --help. A new command form has to
// be added here as well as in runImport.
constexpr const char* kUsage =
    "usage: qorimport [OPTIONS] data letters|labels INPUT.csv OUTPUT\n"
    "       qorimport [OPTIONS] data export INPUT OUTPUT.csv\n"
    "       qorimport --words COLUMN=FIELD [OPTIONS] data words INPUT OUTPUT\n"
    "       qorimport template decode FILE [OUT]\n"
    "       qorimport template encode FILE [OUT]\n";

// Starts with an empty line because it is printed straight after kUsage.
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
    "  --strict            data letters|labels|words: values the merge would print wrong or\n"
    "                      not at all (a DESLANG none of the four codes, a short row ...)\n"
    "                      are errors, not warnings\n"
    "  --labels            export: read the data source as the label run does\n"
    "  --bom               export: start the CSV with a byte-order mark\n"
    "  --exact             export: every value as it is, even one a spreadsheet would run as a\n"
    "                      formula (by default those get a leading apostrophe, with a warning)\n"
    "  --help, --version\n"
    "\n"
    "Exit status: 0 done, 1 the input has errors (nothing written), 2 usage or file error.\n"
    "See docs/import.md.\n";

// Returns the exit status as well as writing the message, so the caller can return the call
// itself.
int templateWithoutWords(std::ostream& err) {
  err << "qorimport: --template goes with --words\n" << kUsage;
  return 2;
}

}  // namespace

int runImport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              bool terminal) {
  ImportCommand command;
  std::string error;
  if (!parseImportCommand(args, &command, &error)) {
    err << "qorimport: " << error << "\n" << kUsage;
    return 2;
  }
  // Tested before the command words, so --help succeeds without a command, and wins when --version
  // is given too.
  if (command.help) {
    out << kUsage << kHelp;
    return 0;
  }
  if (command.version) {
    out << "qorimport " << kQorVersion << "\n";
    return 0;
  }
  // Holds the command words and the file names together: "data letters in.csv out.txt" is four
  // words.
  const std::vector<std::string>& w = command.words;
  const bool words = !command.amountWords.requests.empty();
  // The size is tested first, so w[0] and w[1] are read only when they exist; the forms below rely
  // on the same order.
  if (w.size() == 4 && w[0] == "data" && (w[1] == "letters" || w[1] == "labels")) {
    if (w[1] == "labels" && words) {
      err << "qorimport: --words is for letters: labels print only DES0 to DES4\n";
      return 2;
    }
    // For letters and labels alike, a template has a use only in choosing the language of amounts
    // in words.
    if (!command.templatePath.empty() && !words) return templateWithoutWords(err);
    return importData(command, out, err, terminal);
  }
  if (w.size() == 4 && w[0] == "data" && w[1] == "export") return exportData(command, out, err);
  if (w.size() == 4 && w[0] == "data" && w[1] == "words") {
    // Without a request there would be no field to add, so the command is refused instead of
    // copying the data.
    if (!words) {
      err << "qorimport: data words needs --words COLUMN=FIELD\n" << kUsage;
      return 2;
    }
    return addWords(command, out, err);
  }
  // Three words leave out the output file, and the result then goes to standard output; four words
  // name it.
  if ((w.size() == 3 || w.size() == 4) && w[0] == "template" &&
      (w[1] == "decode" || w[1] == "encode")) {
    return convertTemplate(command, out, err);
  }
  // Reports at most the first two words: "data letters in.csv" is one file short and is shown as
  // "data letters", while a lone "data" is shown by itself.
  err << (w.empty() ? std::string("qorimport: a command is needed\n")
                    : "qorimport: unknown command \"" + w[0] + (w.size() > 1 ? " " + w[1] : "") +
                          "\" or wrong number of files\n")
      << kUsage;
  return 2;
}

}  // namespace qor
