#ifndef QOR_RENDER_PREVIEW_FILES_H_
#define QOR_RENDER_PREVIEW_FILES_H_

#include <string>
#include <vector>

#include "settings/session.h"

namespace qor {

// What writing the preview's files did.
struct PreviewResult {
  // Each "where: what" (where a file and line, or the folder), in the order they were met.
  std::vector<std::string> problems;
  // 0; 1 when spool lines had problems; 2 when a file could not be read or written.
  int status = 0;
  bool finished = false;  // the spool was read to its end and the files written or tried
  long pages = 0;
  bool mail = false;  // QORPRINT.INI said Correu=S, so correu.txt was written
  int toMail = 0;     // the documents correu.txt lists
  std::string folderName;  // the preview folder, as the host names it
};

// Reads the spool qorprint.tmp of the session's work folder one page at a time and writes into
// the preview folder (`folderSetting` when not empty, else "preview\" in the work folder)
// qorprint.pdf, qorprint.txt and, when QORPRINT.INI's Correu is "S", correu.txt, the list of
// the documents to mail. Each goes through a temporary file renamed into place once the spool is
// read; every run replaces or removes all three, so none is left over from an earlier spool.
PreviewResult writePreviewFiles(const SessionEnvironment& session,
                                const std::string& folderSetting);

// "N page(s)[, M document(s) to mail], in FOLDER", the line that sums a finished preview up.
std::string previewSummary(const PreviewResult& result);

}  // namespace qor

#endif  // QOR_RENDER_PREVIEW_FILES_H_
