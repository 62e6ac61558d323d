/*
 * Files PDFs below one archive folder, under names that are checked first. Both archivePath, which
 * just builds a path, and store, which writes, go through plainNames. store takes the mutex twice:
 * to make the folders, and later to look for a twin and publish the file; the bytes are written in
 * between without it.
 */
#include "print/document_archive.h"

#include "platform/confined_path.h"
#include "platform/host_fs.h"
#include "platform/replacing_file.h"

namespace qor {
DocumentArchive::DocumentArchive(const std::string& rootFolder)
    : folder_(rootFolder + "DOCUMENT\\") {}

bool DocumentArchive::plainNames(const std::string& documentPath,
                                 std::vector<std::string>* names, std::string* why) const {
  if (!plainNamesBelow(folder_, documentPath, kMaxNames, kMaxBytes, names, why)) return false;
  // A type folder, then the file: with no ".." among them it never leaves that folder.
  if (names->size() < 2) {
    *why = "it does not name a file in a type folder (such as NOM or HOR) of " + folder_;
    return false;
  }
  return true;
}

std::string DocumentArchive::archivePath(const std::string& documentPath) const {
  std::vector<std::string> names;
  std::string why;
  if (!plainNames(documentPath, &names, &why)) return "";
  std::string path = folder_;
  // folder_ ends in a backslash already, so the first name gets none: HOR, 26 and 0123 give
  // "DOCUMENT\HOR\26\0123.pdf".
  for (size_t i = 0; i < names.size(); ++i) path += (i > 0 ? "\\" : "") + names[i];
  return path + ".pdf";
}

bool DocumentArchive::store(const std::string& documentPath, std::string_view pdf,
                            std::string* problem) const {
  std::vector<std::string> names;
  std::string why;
  if (!plainNames(documentPath, &names, &why)) {
    *problem = "the archive path \"" + documentPath + "\" is refused, as " + why +
               ": not archived (check the field DES0 of its record)";
    return false;
  }
  // The last name is the file and those left are the folders to open: HOR, 26, 0123 becomes
  // "0123.pdf" in HOR, 26.
  const std::string name = names.back() + ".pdf";
  names.pop_back();
  // The archive folder is the installation's and may be a link (to another disk, say); no
  // folder below it is ever followed through one.
  ConfinedFolder folder;
  std::string error;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The archive folder and those above it, each created when missing, as the installation's.
    bool made = true;
    // Starting at 1 skips a leading slash. "/q/DOCUMENT\" creates "/q", then "/q/DOCUMENT", the
    // last one thanks to the closing backslash.
    for (size_t end = folder_.find_first_of("\\/", 1); made && end != std::string::npos;
         end = folder_.find_first_of("\\/", end + 1)) {
      made = createFolder(folder_.substr(0, end));
    }
    if (!made || !folder.open(folder_, names, /*create=*/true, &error)) {
      // error is still empty when createFolder failed, as the folder was then never opened.
      if (error.empty()) error = "cannot create the folder " + hostPathForLookup(folder_);
      *problem = error + ": not archived (check the archive folder)";
      return false;
    }
  }
  ReplacingFile file;
  if (!file.openIn(folder, name)) {
    *problem = file.error() + ": not archived (check the archive folder's permissions)";
    return false;
  }
  // Done outside the lock, so workers with other documents need not wait for these bytes. A failed
  // write shows up at commit().
  file.write(pdf);
  // The twin check and the commit need one hold of the lock. Otherwise "Nabc" and "NABC" could
  // both find no twin and both be published, since commit() itself guards just the exact name.
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string twin = folder.entryIgnoringCase(name);
  if (!twin.empty()) {
    file.discard();
    *problem = folder.hostPath() + twin +
               " exists already: not archived (an archived document is never replaced)";
    return false;
  }
  if (!file.commit(/*replaceExisting=*/false)) {
    *problem = file.error() + ": not archived (an archived document is never replaced)";
    return false;
  }
  return true;
}

std::string lastPathName(const std::string& documentPath) {
  // Separators at the end are skipped, so "DOCUMENT\7\" gives "7"; a path of nothing else gives an
  // empty name.
  size_t end = documentPath.find_last_not_of("\\/");
  if (end == std::string::npos) return "";
  size_t start = documentPath.find_last_of("\\/:", end);
  // For "C:000123" the colon is at 1 and end is 7, so start is 2 and six characters are taken.
  start = start == std::string::npos ? 0 : start + 1;
  return documentPath.substr(start, end + 1 - start);
}

}  // namespace qor
