#ifndef QOR_MERGE_LABEL_RUN_H_
#define QOR_MERGE_LABEL_RUN_H_

#include "merge/run_result.h"
#include "settings/merge_options.h"
#include "settings/session.h"

namespace qor {

struct SpoolWatch;

// The label run (Opcio "E"): one address label per complete data record, its lines taken from
// the fields "DES0" to "DES4", placed MaxCop times on label sheets after PriEti - 1 blank
// positions. Writes the spool qorprint.tmp in the work folder and then resets PriEti to "1" in
// QorMerge.ini, unless the device is "P". Returns what it did. With `prepareAhead`, the records
// are read on a thread of their own and whole rows of labels laid out on workers while the spool
// is written; without it, one after the other (the same bytes, for tests). `watch`, when given,
// is the spool's (see SpoolWatch).
RunResult runLabels(const SessionEnvironment& session, const MergeOptions& options,
                    bool prepareAhead = true, const SpoolWatch* watch = nullptr);

}  // namespace qor

#endif  // QOR_MERGE_LABEL_RUN_H_
