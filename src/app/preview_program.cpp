#include "app/preview_program.h"

#include <string>

#include "render/preview_files.h"

namespace qor {

int runPreview(const EnvironmentLookup& env, std::ostream& out, std::ostream& err) {
  const PreviewResult result = writePreviewFiles(setUpSession(env), env("QORPREVIEW"));
  for (const std::string& problem : result.problems) err << "qorpreview: " << problem << "\n";
  if (result.finished) out << "qorpreview: " << previewSummary(result) << "\n";
  return result.status;
}

}  // namespace qor
