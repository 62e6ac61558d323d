/*
 * Sorts the arguments into an ImportCommand in one pass from left to right: options set its
 * members, everything else is appended to words, whose number and meaning are left to the caller.
 * The first bad option ends the pass, and what was set before it stays in the command. A repeated
 * option overrides the earlier one, except --words and --map, which add up.
 */
#include "convert/import_options.h"

namespace qor {

bool parseImportCommand(const std::vector<std::string>& args, ImportCommand* command,
                        std::string* error) {
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    // A lone "-" or a single-dash argument counts as a word. Since optionsEnded is tested first, a
    // second "--" is a word as well.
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
    // Only the first "=" separates name and value, so "--map=DES2=Nom" gives "--map" and
    // "DES2=Nom".
    const size_t equals = arg.find('=');
    if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
      arg.resize(equals);
      hasValue = true;
    }
    // Uses the value after "=", even an empty one, or else takes the next argument whatever it
    // looks like. Moving i on keeps the loop from reading that argument again.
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
      // 0 stands for a value that is not accepted.
      char delimiter = 0;
      if (value == "," || value == ";") delimiter = value[0];
      if (value == "tab" || value == "\\t" || value == "\t") delimiter = '\t';
      if (delimiter == 0) {
        *error = "--delimiter takes \",\", \";\" or \"tab\", not \"" + value + "\"";
        return false;
      }
      // Set for both directions, since the word that chooses import or export may come later in
      // the arguments.
      command->import.delimiter = delimiter;
      command->exportOptions.delimiter = delimiter;
      command->delimiterGiven = true;
    } else if (arg == "--encoding") {
      if (!takeValue()) return false;
      std::string name;
      // Lowers ASCII letters only, independent of the locale: "UTF-8" becomes "utf-8".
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
      // Both sides must be non-empty. A further "=" belongs to the column: "DES2=a=b" maps the
      // column "a=b".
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

}  // namespace qor
