#ifndef QOR_SPOOL_JUSTIFICATION_H_
#define QOR_SPOOL_JUSTIFICATION_H_

#include <string>

#include "spool/spool_writer.h"

namespace qor {

// The normal form of a justification code: "C", "D" (D or R), "A" (A or B),
// "N <column> <pattern>" or "E".
std::string normaliseJustification(const std::string& code);

// For tests (the merge writes normal forms with SpoolWriter::writeJustificationLine): replaces
// `code` by its normal form and writes "JUS" + that form into the spool.
void writeJustification(SpoolWriter& spool, std::string& code);

}  // namespace qor

#endif  // QOR_SPOOL_JUSTIFICATION_H_
