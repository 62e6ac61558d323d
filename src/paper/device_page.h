#ifndef QOR_PAPER_DEVICE_PAGE_H_
#define QOR_PAPER_DEVICE_PAGE_H_

#include <string>
#include <vector>

#include "paper/page_layout.h"

namespace qor {

// A page setup that cannot be used as written: where (the file, and its line when one is
// concerned, as people read them) and what, with what to do.
struct PageSetupProblem {
  std::string file;  // a host path
  long line = 0;     // 1-based, 0 for the file as a whole
  std::string what;
  std::string where() const { return line > 0 ? file + ":" + std::to_string(line) : file; }
};

// How `device`'s pages of a run are laid on paper: its [Pagina DEVICE] of QORPRINT.INI in
// `workFolder`, and for a label run (`labels`) the label grid of QorMerge.ini there on the stock
// the device names. A device that names no stock, or one that cannot be used, lays label sheets
// on its letter grid, as a line printer would. The one place every program that renders or
// checks pages takes its layout from.
PageLayout devicePageLayout(const std::string& workFolder, const std::string& device, bool labels,
                            std::vector<PageSetupProblem>* problems);

}  // namespace qor

#endif  // QOR_PAPER_DEVICE_PAGE_H_
