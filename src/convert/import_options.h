#ifndef QOR_CONVERT_IMPORT_OPTIONS_H_
#define QOR_CONVERT_IMPORT_OPTIONS_H_

#include <string>
#include <vector>

#include "convert/amount_words_field.h"
#include "convert/csv_export.h"
#include "convert/csv_import.h"

namespace qor {

// What qorimport's command line asked for. `words` are the command and its files, in order:
// "data letters|labels|export|words IN OUT", "template decode|encode IN [OUT]".
struct ImportCommand {
  std::vector<std::string> words;
  CsvImportOptions import;
  CsvExportOptions exportOptions;
  AmountWordsOptions amountWords;
  std::string templatePath;
  bool delimiterGiven = false;
  bool help = false;
  bool version = false;
};

// Reads qorimport's arguments into `command`, the options wherever they stand ("--" ends them,
// "--name=value" or "--name value"); false, with the message for the user in `error`, on an
// unknown option or a value that is missing or not one the option takes.
bool parseImportCommand(const std::vector<std::string>& args, ImportCommand* command,
                        std::string* error);

}  // namespace qor

#endif  // QOR_CONVERT_IMPORT_OPTIONS_H_
