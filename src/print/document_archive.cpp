#include "print/document_archive.h"

#include <optional>

#include "platform/confined_path.h"
#include "platform/host_fs.h"
#include "platform/replacing_file.h"

namespace qor {

DocumentArchive::DocumentArchive(const std::string& rootFolder)
    : folder_(rootFolder + "DOCUMENT\\") {}

std::string DocumentArchive::archivePath(const std::string& documentPath) const {
  std::optional<std::string> inside = pathInside(folder_, documentPath);
  return inside ? *inside + ".pdf" : std::string();
}

bool DocumentArchive::store(const std::string& documentPath, std::string_view pdf,
                            std::string* problem) const {
  const std::string path = archivePath(documentPath);
  if (path.empty()) {
    *problem = "the archive path \"" + documentPath + "\" is not a file below " +
               hostPathForLookup(folder_) + ": not archived (check the field DES0 of its record)";
    return false;
  }
  // The folders on the way, each created when missing; those above the archive exist already.
  for (size_t slash = path.find('\\', 1); slash != std::string::npos;
       slash = path.find('\\', slash + 1)) {
    if (!createFolder(path.substr(0, slash))) {
      *problem = "cannot create the folder " + hostPathForLookup(path.substr(0, slash)) +
                 ": not archived (check its permissions)";
      return false;
    }
  }
  ReplacingFile file;
  if (!file.open(path)) {
    *problem = file.error() + ": not archived (check the archive folder's permissions)";
    return false;
  }
  file.write(pdf);
  if (!file.commit(/*replaceExisting=*/false)) {
    *problem = file.error() + ": not archived (an archived document is never replaced)";
    return false;
  }
  return true;
}

std::string lastPathName(const std::string& documentPath) {
  size_t end = documentPath.find_last_not_of("\\/");
  if (end == std::string::npos) return "";
  size_t start = documentPath.find_last_of("\\/:", end);
  start = start == std::string::npos ? 0 : start + 1;
  return documentPath.substr(start, end + 1 - start);
}

}  // namespace qor
