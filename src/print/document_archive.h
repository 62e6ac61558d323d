#ifndef QOR_PRINT_DOCUMENT_ARCHIVE_H_
#define QOR_PRINT_DOCUMENT_ARCHIVE_H_

#include <string>
#include <string_view>

namespace qor {

// The installation's document archive: every document's PDF is kept under "DOCUMENT\" in the
// root folder, at the archive path its SEND line names plus ".pdf". An archived file is never
// replaced: a document archived once stays as it was first stored.
class DocumentArchive {
 public:
  explicit DocumentArchive(const std::string& rootFolder);

  // Where the document whose SEND path is `documentPath` is archived (a system path ending in
  // ".pdf"); empty when the path does not name a file below the archive folder.
  std::string archivePath(const std::string& documentPath) const;

  // Stores `pdf` for `documentPath`, creating the folders it needs. False, with what happened
  // and what to do in `problem`, when the path leaves the archive folder, the file exists
  // already, or it cannot be written; nothing is left half-written.
  bool store(const std::string& documentPath, std::string_view pdf, std::string* problem) const;

 private:
  std::string folder_;  // the archive folder, "DOCUMENT\" in the root folder
};

// The last name of a SEND document path ("0001" for "C:\QOR\DOCUMENT\0001"); empty for none.
std::string lastPathName(const std::string& documentPath);

}  // namespace qor

#endif  // QOR_PRINT_DOCUMENT_ARCHIVE_H_
