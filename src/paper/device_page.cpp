#include "paper/device_page.h"

#include "base/text.h"
#include "platform/host_fs.h"
#include "paper/label_stock.h"
#include "settings/merge_options.h"
#include "settings/profile_file.h"

namespace qor {

PageLayout devicePageLayout(const std::string& workFolder, const std::string& device, bool labels,
                            std::vector<PageSetupProblem>* problems) {
  const std::string profile = workFolder + "QORPRINT.INI";
  const std::string profileName = hostPathForLookup(profile);
  std::vector<SettingProblem> read;
  auto take = [&]() {
    for (const SettingProblem& p : read) {
      problems->push_back({profileName, p.line, p.message});
    }
    read.clear();
  };
  const std::string name = trimBlanks(device);
  const PageSetup setup = readPageSetup(profile, name, &read);
  take();
  if (!labels || setup.stock.empty()) return PageLayout(setup);
  LabelStock stock;
  if (!findLabelStock(profile, setup.stock, &stock, &read)) {
    const long line = locateProfileValue(profile, "Pagina " + name, "Etiquetes").keyLine;
    for (SettingProblem& p : read) {
      if (p.line == 0) p.line = line;
    }
    take();
    return PageLayout(setup);
  }
  take();
  const MergeOptions options = readMergeOptions(workFolder);
  const LabelGrid grid{options.PagFil, options.PagCol, options.EtiLin,
                       options.EtiCar, options.MarSup, options.MarEsq};
  PageLayout layout(setup, stock, grid);
  const std::string optionsName = hostPathForLookup(workFolder + "QorMerge.ini");
  for (const std::string& what : layout.problems()) {
    // Each begins with the option it is about.
    const std::string key = what.substr(0, what.find(' '));
    problems->push_back(
        {optionsName, locateProfileValue(workFolder + "QorMerge.ini", "MailMerge", key).keyLine,
         what});
  }
  return layout;
}

}  // namespace qor
