#ifndef QOR_CHECK_PROFILE_CHECK_H_
#define QOR_CHECK_PROFILE_CHECK_H_

#include "check/finding.h"
#include "settings/merge_options.h"
#include "settings/session.h"

namespace qor {

// What the run's options say, as far as the rest of the check needs it.
struct OptionsVerdict {
  bool readable = false;  // QorMerge.ini could be read with its [MailMerge] section
  MergeRun run = MergeRun::kNone;
};

// Checks the profiles the merge program reads, by the profile reader's own rules: QorMerge.ini
// in the work folder (the options of the run that Opcio names: missing keys, numbers that are
// rounded, cut or clamped, a DatExp that is no date, label geometry that cannot print),
// TumoTerm.ini (device and language), Tumo.ini in the root folder (language, date settings,
// letterhead) and QORPRINT.INI, which the run rewrites.
OptionsVerdict checkProfiles(const SessionEnvironment& session, FindingList& findings);

// True for the four language codes, written exactly.
bool isLanguageCode(const std::string& code);

}  // namespace qor

#endif  // QOR_CHECK_PROFILE_CHECK_H_
