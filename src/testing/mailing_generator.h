#ifndef QOR_TESTING_MAILING_GENERATOR_H_
#define QOR_TESTING_MAILING_GENERATOR_H_

#include <cstdint>
#include <map>
#include <string>

namespace qor::testing {

// Writes the installation of a large mailing, the way a bigger customer's looks: a data source of
// N recipients (accented code page 850 names and addresses, four languages, mail addresses,
// document references, some multi-line fields), a two-page letter template with its include,
// formats and page header, the label profile of a 3 x 8 sheet, and a print program that does
// nothing. The same seed and size always give the same bytes. Used by the benchmark and by the
// tests that compare large runs.
enum class MailingKind { kLetters, kLabels };

// Where the pieces of a generated installation lie (host paths) and how a run is started on it.
struct MailingInstallation {
  std::string folder;      // ending with "/"
  std::string workFolder;  // QorMerge.ini, TumoTerm.ini; the run's spool and merge.tmp
  std::string rootFolder;  // Tumo.ini, TEXTOS/
  std::string programsFolder;
  std::string dataSource;

  std::string spoolPath() const { return workFolder + "qorprint.tmp"; }
  std::string mergeFilePath() const { return workFolder + "merge.tmp"; }
  // QORTMP, QORROOT and QOREXE, in the system's own form ("\" separators, trailing "\").
  std::map<std::string, std::string> environment() const;
};

// Lays the installation out under `folder` (a host path ending with "/", created when missing).
MailingInstallation writeMailingInstallation(const std::string& folder, MailingKind kind,
                                             long records, uint64_t seed);

// The bytes of a data source of `records` data records after its header.
std::string mailingDataSource(MailingKind kind, long records, uint64_t seed);

// The letter template "CARTA" and its include "PEU", as stored under TEXTOS.
std::string mailingLetterTemplate();
std::string mailingFooterTemplate();

}  // namespace qor::testing

#endif  // QOR_TESTING_MAILING_GENERATOR_H_
