#ifndef QOR_PAPER_DEVICE_PAGE_H_
#define QOR_PAPER_DEVICE_PAGE_H_

#include <string>
#include <vector>

#include "base/problem.h"
#include "paper/page_layout.h"

namespace qor {

// How `device`'s pages of a run are laid on paper: its [Pagina DEVICE] of QORPRINT.INI in
// `workFolder`, and for a label run (`labels`) the label grid of QorMerge.ini there on the stock
// the device names. A device that names no stock, or one that cannot be used, lays label sheets
// on its letter grid, as a line printer prints continuous label forms. The one place every
// program that renders or checks pages takes its layout from. `problems` hears what cannot be
// used as written: a setting that cannot be read (a warning: its default stands), a stock that
// is not there, a label grid the stock cannot take (errors).
PageLayout devicePageLayout(const std::string& workFolder, const std::string& device, bool labels,
                            std::vector<Problem>* problems);

// The layout the calibration page of `device` shows: its page setup and, when it names one, its
// label stock, every label of it.
PageLayout calibrationLayout(const std::string& workFolder, const std::string& device,
                             std::vector<Problem>* problems);

}  // namespace qor

#endif  // QOR_PAPER_DEVICE_PAGE_H_
