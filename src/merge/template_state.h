#ifndef QOR_MERGE_TEMPLATE_STATE_H_
#define QOR_MERGE_TEMPLATE_STATE_H_

#include <array>
#include <cstdint>
#include <string>

namespace qor {

// One format of the letter text: the columns it is printed in, its paragraph indent and its
// alignment code.
struct FormatEntry {
  int16_t startColumn = 1;
  int16_t endColumn = 95;
  int16_t indent = 0;  // > 0: blanks before a paragraph; < 0: a hanging first line
  char code = 'I';

  bool operator==(const FormatEntry&) const = default;
};

// Entry 0 is the default every template call resets; 1 to 9 are the definitions read so far in
// the run, shared by all templates and never cleared.
using FormatTable = std::array<FormatEntry, 10>;

// What the SEND line of a letter document names.
struct SendData {
  std::string mailAddress;
  std::string documentPath;
  std::string documentDescription;
};

// What a template call says of the pages it starts: their length, top margin and header.
struct PageSettings {
  int16_t templatePageLength = 66;
  int16_t topLines = 0;
  std::string pageHeader;
};

// The settings of one template call; an included template starts with its own.
struct TemplateState {
  PageSettings page;
  int16_t definitionCount = 0;
  bool sectionActive = false;
  int16_t formatIndex = 0;
};

}  // namespace qor

#endif  // QOR_MERGE_TEMPLATE_STATE_H_
