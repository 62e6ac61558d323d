#ifndef QOR_PRINT_DOCUMENT_ARCHIVE_H_
#define QOR_PRINT_DOCUMENT_ARCHIVE_H_

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "spool/spool_reader.h"

namespace qor {

// The installation's document archive: every document's PDF is kept under "DOCUMENT\" in the
// root folder, at the archive path its SEND line names plus ".pdf". An archived file is never
// replaced: a document archived once stays as it was first stored. An archive path is taken only
// when it is plain: a file in a type folder (the first name below "DOCUMENT\", such as NOM or
// HOR), no "." or ".." (so it never leaves that folder), at most kMaxNames names and kMaxBytes
// bytes below "DOCUMENT\", and no symbolic link on the way. Several workers may store at once.
class DocumentArchive {
 public:
  static constexpr size_t kMaxNames = kArchivePathMaxNames;
  static constexpr size_t kMaxBytes = kArchivePathMaxBytes;

  explicit DocumentArchive(const std::string& rootFolder);

  // Where the document whose SEND path is `documentPath` is archived (a system path ending in
  // ".pdf"); empty when the path is not a plain archive path (see above).
  std::string archivePath(const std::string& documentPath) const;

  // Stores `pdf` for `documentPath`, creating the folders it needs. False, with what happened
  // and what to do in `problem`, when the path is not a plain archive path, a file of that name
  // exists already (in any letter case: "Nabc" and "NABC" are one document), or it cannot be
  // written; nothing is left half-written.
  bool store(const std::string& documentPath, std::string_view pdf, std::string* problem) const;

 private:
  bool plainNames(const std::string& documentPath, std::vector<std::string>* names,
                  std::string* why) const;

  std::string folder_;  // the archive folder, "DOCUMENT\" in the root folder
  // Whether a name (in any case) is taken, and the folders made on the way, are decided by one
  // worker at a time.
  mutable std::mutex mutex_;
};

// The last name of a SEND document path ("0001" for "C:\QOR\DOCUMENT\0001"); empty for none.
std::string lastPathName(const std::string& documentPath);

}  // namespace qor

#endif  // QOR_PRINT_DOCUMENT_ARCHIVE_H_
