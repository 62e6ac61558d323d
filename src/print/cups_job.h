#ifndef QOR_PRINT_CUPS_JOB_H_
#define QOR_PRINT_CUPS_JOB_H_

#include <string>
#include <vector>

namespace qor {

// What became of one print job.
struct PrintJobResult {
  int jobId = 0;
  std::string destination;    // the queue or printer as the print service names it
  bool queueStopped = false;  // the job was taken but waits until the queue is started again
};

// Whether `destination` names a queue the print service knows (a printer URI is taken as
// given: it is reached only when the job is sent). False, with what to do in `error`.
bool destinationKnown(const std::string& destination, std::string* error);

// The same, and the queue accepts jobs (cupsaccept), for a check before any run.
bool destinationAcceptsJobs(const std::string& destination, std::string* error);

// Sends the PDF file `pdfHostPath` as one job named `jobName` to the CUPS destination
// `destination`: a queue name ("name" or "name/instance", found as lp finds it, through
// CUPS_SERVER and the user's lpoptions, whose options the job takes), or an ipp:// or ipps://
// printer URI. False, with what went wrong and what to do in `error`; a job that could not be
// sent whole is cancelled.
bool printPdfFile(const std::string& destination, const std::string& jobName,
                  const std::string& pdfHostPath, PrintJobResult* result, std::string* error);
// The same for the PDF file open as `pdfFd`, read from its start through the descriptor and
// never by a name, so that nothing swapped into the file's place meanwhile is printed.
bool printPdfDescriptor(const std::string& destination, const std::string& jobName, int pdfFd,
                        PrintJobResult* result, std::string* error);
// The same with the PDFs open as `pdfFds` as the job's documents, in order: one job.
bool printPdfDescriptors(const std::string& destination, const std::string& jobName,
                         const std::vector<int>& pdfFds, PrintJobResult* result,
                         std::string* error);

}  // namespace qor

#endif  // QOR_PRINT_CUPS_JOB_H_
