/*
 * Builds the PageLayout of one device from the settings in a work folder. Both public functions
 * start with readDevice, which reads the page setup and, when labels are wanted, the stock; an
 * empty stock name coming back is their signal to fall back to the letter grid. With a stock, the
 * run's layout takes its label grid from the merge options, while the calibration layout derives
 * one from the stock itself. Problems from each step are appended to the caller's list.
 */
#include "paper/device_page.h"

#include "base/text.h"
#include "paper/label_stock.h"
#include "platform/host_fs.h"
#include "settings/merge_options.h"
#include "settings/profile_file.h"

namespace qor {
namespace {

// The device's page setup and, when `wanted` and it names a usable one, its stock (else an
// empty name).
PageSetup readDevice(const std::string& workFolder, const std::string& device, bool wanted,
                     LabelStock* stock, std::vector<Problem>* problems) {
  const std::string profile = workFolder + "QORPRINT.INI";
  const std::string profileName = hostPathForLookup(profile);
  std::vector<SettingProblem> read;
  const PageSetup setup = readPageSetup(profile, device, &read);
  for (const SettingProblem& p : read) {
    problems->push_back({profileName, p.line, 0, Severity::kWarning, p.message});
  }
  // The warnings above are already passed on; without this the loop below would report them again
  // as errors.
  read.clear();
  // Cleared before the early return, so that a caller's stock never keeps an old name.
  stock->name.clear();
  if (!wanted || setup.stock.empty()) return setup;
  if (!findLabelStock(profile, setup.stock, stock, &read)) {
    const long line = locateProfileValue(profile, "Pagina " + device, "Etiquetes").keyLine;
    for (const SettingProblem& p : read) {
      problems->push_back({profileName, p.line > 0 ? p.line : line, 0, Severity::kError,
                           p.message + "; the labels print on the letter grid meanwhile"});
    }
    stock->name.clear();
  }
  return setup;
}

}  // namespace

PageLayout devicePageLayout(const std::string& workFolder, const std::string& device, bool labels,
                            std::vector<Problem>* problems) {
  const std::string name = trimBlanks(device);
  LabelStock stock;
  const PageSetup setup = readDevice(workFolder, name, labels, &stock, problems);
  if (!labels || stock.name.empty()) return PageLayout(setup);
  const MergeOptions options = readMergeOptions(workFolder);
  // The values fill LabelGrid by position and must keep its order: rows, columns, lines,
  // characters, top lines, left columns.
  const LabelGrid grid{options.PagFil, options.PagCol, options.EtiLin,
                       options.EtiCar, options.MarSup, options.MarEsq};
  PageLayout layout(setup, stock, grid);
  const std::string optionsFile = workFolder + "QorMerge.ini";
  for (const std::string& what : layout.problems()) {
    // Each begins with the option it is about.
    const std::string key = what.substr(0, what.find(' '));
    problems->push_back({hostPathForLookup(optionsFile),
                         locateProfileValue(optionsFile, "MailMerge", key).keyLine, 0,
                         Severity::kError, what});
  }
  return layout;
}

PageLayout calibrationLayout(const std::string& workFolder, const std::string& device,
                             std::vector<Problem>* problems) {
  LabelStock stock;
  const PageSetup setup = readDevice(workFolder, trimBlanks(device), true, &stock, problems);
  if (stock.name.empty()) return PageLayout(setup);
  // Each label becomes one line of one character without margins, so line r, column c of the page
  // falls on the label in row r, column c.
  return PageLayout(setup, stock, LabelGrid{stock.rows, stock.columns, 1, 1, 0, 0});
}

}  // namespace qor
