#ifndef QOR_PAPER_LABEL_STOCK_H_
#define QOR_PAPER_LABEL_STOCK_H_

#include <string>
#include <vector>

#include "settings/page_settings.h"

namespace qor {

// The label stocks every installation knows by name: the usual A4 sheets (labels edge to edge,
// as most sheets of 3 x 8 or 4 x 10 come) and the common US Letter address sheets.
const std::vector<LabelStock>& shippedLabelStocks();

// The stock `name`: the installation's own [Etiquetes NAME] of `profileFile` first, then the
// shipped one of that name (any case). False, with the reason in `problems`, when neither
// gives a usable stock.
bool findLabelStock(const std::string& profileFile, const std::string& name, LabelStock* stock,
                    std::vector<SettingProblem>* problems);

// The shipped stocks' names, separated by ", ", for messages that say what to choose.
std::string shippedStockNames();

}  // namespace qor

#endif  // QOR_PAPER_LABEL_STOCK_H_
