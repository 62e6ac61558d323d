#include "app/merge_program.h"

#include "merge/circular_run.h"
#include "merge/label_run.h"
#include "platform/process.h"
#include "settings/merge_options.h"
#include "settings/profile_file.h"

namespace qor {

void runQorMerge(const EnvironmentLookup& env) {
  const Letterhead letterhead = readLetterhead(env("QORROOT"));
  SessionEnvironment session = setUpSession(env);
  const MergeOptions options = readMergeOptions(session.workFolder);

  RunResult result;
  try {
    if (options.Opcio == "C") {
      result = runCircularLetters(session, options, letterhead);
    } else if (options.Opcio == "E") {
      result = runLabels(session, options);
    }
  } catch (...) {
    // Whatever the run did, Correu is written and the print program started.
  }

  writeProfileValue(session.workFolder + "QORPRINT.INI", "Opcions", "Correu",
                    result.mailFlag ? "S" : "N");
  runProgramAndWait(session.programsFolder + "QORPRINT");
}

}  // namespace qor
