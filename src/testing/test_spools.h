#ifndef QOR_TESTING_TEST_SPOOLS_H_
#define QOR_TESTING_TEST_SPOOLS_H_

#include <string>
#include <vector>

#include "spool/spool_reader.h"
#include "testing/installation.h"

namespace qor::testing {

// The bytes of a spool file: every line followed by CR LF.
inline std::string spoolFile(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// Everything a SpoolReader gives for a spool, gathered.
struct ReadSpool {
  std::string device;
  std::vector<SpoolPage> pages;
  std::vector<SpoolDocument> pagelessDocuments;
  std::vector<Problem> problems;
  bool opened = false;
};

// Reads the spool file `bytes` whole through a SpoolReader.
inline ReadSpool readSpoolBytes(const std::string& bytes) {
  TempFolder folder;
  writeFile(folder.path() + "qorprint.tmp", bytes);
  ReadSpool spool;
  SpoolReader reader;
  reader.setPagelessDocumentHandler(
      [&spool](const SpoolDocument& document) { spool.pagelessDocuments.push_back(document); });
  spool.opened = reader.open(folder.path() + "qorprint.tmp");
  SpoolPage page;
  for (;;) {
    for (Problem& problem : reader.takeProblems()) spool.problems.push_back(problem);
    if (!reader.nextPage(&page)) break;
    spool.pages.push_back(page);
  }
  spool.device = reader.device();
  return spool;
}

// Reads spool lines given without their line ends.
inline ReadSpool readSpool(const std::vector<std::string>& lines) {
  return readSpoolBytes(spoolFile(lines));
}

}  // namespace qor::testing

#endif  // QOR_TESTING_TEST_SPOOLS_H_
