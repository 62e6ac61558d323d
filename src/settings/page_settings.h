#ifndef QOR_SETTINGS_PAGE_SETTINGS_H_
#define QOR_SETTINGS_PAGE_SETTINGS_H_

#include <string>
#include <vector>

namespace qor {

// How a device lays the spool's character grid on paper, from section [Pagina DEVICE] of
// QORPRINT.INI. Lengths are in millimetres from the paper's top left corner. The defaults keep
// the letters as they always printed on A4: 96 columns across 184.6 mm from half an inch in
// (13.2 characters an inch), and the 66 lines of a template page at 6 lines an inch, an 11-inch
// grid centred on the 297 mm of the sheet.
struct PageSetup {
  std::string paper = "A4";  // as the profile names it: A4, Letter, Legal or "210x297"
  double paperWidth = 210;
  double paperHeight = 297;
  double cpi = 13.2;     // characters per inch
  double lpi = 6;        // lines per inch
  double originX = 12.7;  // left edge of column 1
  double originY = 8.8;   // top edge of line 1
  double offsetX = 0;     // this printer's calibration offset, added to everything printed
  double offsetY = 0;
  std::string stock;  // Etiquetes: the label stock this device holds; empty for none
};

// A sheet of labels as label makers publish it, all in millimetres: `columns` labels across and
// `rows` down, each `width` x `height`, the first one's edges `left` and `top` from the paper's,
// the next one `pitchX` to the right and `pitchY` lower; text keeps `padding` from each edge.
struct LabelStock {
  std::string name;
  std::string paper = "A4";
  double paperWidth = 210;
  double paperHeight = 297;
  int columns = 0;
  int rows = 0;
  double width = 0;
  double height = 0;
  double left = 0;
  double top = 0;
  double pitchX = 0;
  double pitchY = 0;
  double padding = 2;
};

// A setting that could not be read; its default stands in for it.
struct SettingProblem {
  long line = 0;  // 1-based line of QORPRINT.INI, 0 when no line is concerned
  std::string message;
};

// The page setup of `device` ("P" for the screen) from `profileFile`; every key missing or
// unreadable keeps its default, the unreadable ones reported in `problems`.
PageSetup readPageSetup(const std::string& profileFile, const std::string& device,
                        std::vector<SettingProblem>* problems);

// The installation's own stock [Etiquetes NAME] of `profileFile`. False when the file has no
// such section; a key that cannot be read is reported and the stock is then not to be used.
bool readLabelStock(const std::string& profileFile, const std::string& name, LabelStock* stock,
                    std::vector<SettingProblem>* problems);

// "A4", "Letter", "Legal" (any case) or "WIDTHxHEIGHT" in mm; false for anything else.
bool parsePaper(const std::string& text, double* width, double* height);

// A length or number as an installation writes it: a decimal point or a decimal comma, an
// optional sign, blanks around. False for anything else.
bool parseDecimal(const std::string& text, double* value);

}  // namespace qor

#endif  // QOR_SETTINGS_PAGE_SETTINGS_H_
