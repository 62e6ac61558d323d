/*
 * Sends PDFs as one job to a CUPS queue or straight to an IPP printer, and tells beforehand
 * whether a queue exists or takes jobs. The print functions narrow down to printPdfDescriptors: a
 * path becomes a descriptor, and a descriptor a list of one. There the order matters: destination,
 * connection, printer information, job, then start, data and finish for each document. The CUPS
 * objects sit in unique_ptrs, so an early return releases them, but a job once created has to be
 * cancelled by a call.
 */
#include "print/cups_job.h"

#include <cups/cups.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "platform/error_text.h"
#include "platform/host_fs.h"

namespace qor {
namespace {

// cupsFreeDests takes an array and its length; a single destination goes in as an array of one.
struct DestFree {
  void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
struct InfoFree {
  void operator()(cups_dinfo_t* info) const { cupsFreeDestInfo(info); }
};
struct HttpClose {
  void operator()(http_t* http) const { httpClose(http); }
};

bool isPrinterUri(const std::string& destination) {
  return destination.rfind("ipp://", 0) == 0 || destination.rfind("ipps://", 0) == 0;
}

std::string serverName() {
  const char* server = cupsServer();
  return server ? server : "the print service";
}

// The queue named "name" or "name/instance", as lp finds it.
cups_dest_t* namedDestination(const std::string& destination) {
  // "office/draft" becomes the queue "office" and the instance "draft". With no slash, or nothing
  // after it, the instance is passed as null.
  std::string name = destination;
  std::string instance;
  if (size_t slash = name.find('/'); slash != std::string::npos) {
    instance = name.substr(slash + 1);
    name.resize(slash);
  }
  return cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(),
                          instance.empty() ? nullptr : instance.c_str());
}

// Call this straight after the failed lookup: cupsLastErrorString gives the latest CUPS error,
// which a further request would replace.
std::string missingQueue(const std::string& destination) {
  return "no print queue \"" + destination + "\" on " + serverName() + ": " +
         cupsLastErrorString() +
         " (add the queue, or name an existing one for this device in [Impressores] of "
         "QORPRINT.INI)";
}

}  // namespace

bool destinationKnown(const std::string& destination, std::string* error) {
  if (isPrinterUri(destination)) return true;
  std::unique_ptr<cups_dest_t, DestFree> dest(namedDestination(destination));
  if (!dest) *error = missingQueue(destination);
  return dest != nullptr;
}

bool destinationAcceptsJobs(const std::string& destination, std::string* error) {
  if (isPrinterUri(destination)) return true;
  std::unique_ptr<cups_dest_t, DestFree> dest(namedDestination(destination));
  if (!dest) {
    *error = missingQueue(destination);
    return false;
  }
  const char* accepting =
      cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
  // Just the text "false" counts as a refusal; a queue that does not report this option is taken
  // as accepting.
  if (accepting != nullptr && std::string(accepting) == "false") {
    *error = "the print queue \"" + destination + "\" refuses jobs (cupsaccept " +
             (dest->name ? dest->name : destination) + " lets it take them)";
    return false;
  }
  return true;
}

bool printPdfFile(const std::string& destination, const std::string& jobName,
                  const std::string& pdfHostPath, PrintJobResult* result, std::string* error) {
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the S_ISREG test then
  // turns such a file away.
  const int fd = ::open(pdfHostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat info;
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (fd >= 0) ::close(fd);
    *error = "cannot read " + pdfHostPath;
    return false;
  }
  const bool printed = printPdfDescriptor(destination, jobName, fd, result, error);
  ::close(fd);
  return printed;
}

bool printPdfDescriptor(const std::string& destination, const std::string& jobName, int pdfFd,
                        PrintJobResult* result, std::string* error) {
  return printPdfDescriptors(destination, jobName, {pdfFd}, result, error);
}

// The descriptors stay the caller's: they are neither closed here nor moved, as pread leaves their
// file position alone.
bool printPdfDescriptors(const std::string& destination, const std::string& jobName,
                         const std::vector<int>& pdfFds, PrintJobResult* result,
                         std::string* error) {
  std::unique_ptr<cups_dest_t, DestFree> dest;
  if (isPrinterUri(destination)) {
    dest.reset(cupsGetDestWithURI(nullptr, destination.c_str()));
    // cupsConnectDest reaches a printer by this option, which a destination made from a URI
    // lacks.
    if (dest) {
      // cupsAddOption may move the option array and returns the new count, so both fields have to
      // be updated together.
      dest->num_options = cupsAddOption("printer-uri-supported", destination.c_str(),
                                        dest->num_options, &dest->options);
    }
  } else {
    dest.reset(namedDestination(destination));
  }
  if (!dest) {
    *error = missingQueue(destination);
    return false;
  }
  result->destination = dest->name ? dest->name : destination;

  // A queue is reached through the print service that CUPS_SERVER (or the client's
  // configuration) names; a printer URI through a connection to that printer.
  std::unique_ptr<http_t, HttpClose> connection;
  if (isPrinterUri(destination)) {
    // The wait is in milliseconds, so a printer has 30 seconds to take the connection.
    connection.reset(cupsConnectDest(dest.get(), CUPS_DEST_FLAGS_NONE, 30000, nullptr, nullptr, 0,
                                     nullptr, nullptr));
    if (!connection) {
      *error = "cannot reach the printer \"" + destination + "\": " + cupsLastErrorString() +
               " (check the URI in [Impressores] of QORPRINT.INI)";
      return false;
    }
  }
  // CUPS_HTTP_DEFAULT is a null pointer standing for CUPS's own shared connection. It is used bare
  // and kept out of the unique_ptr, which closes just the connection opened above.
  http_t* http = connection ? connection.get() : CUPS_HTTP_DEFAULT;
  std::unique_ptr<cups_dinfo_t, InfoFree> info(cupsCopyDestInfo(http, dest.get()));
  if (!info) {
    *error = "the printer \"" + destination + "\" does not answer: " + cupsLastErrorString();
    return false;
  }

  int jobId = 0;
  ipp_status_t status = cupsCreateDestJob(http, dest.get(), info.get(), &jobId, jobName.c_str(),
                                          dest->num_options, dest->options);
  // IPP success codes run up to IPP_STATUS_OK_CONFLICTING, so a job taken with some options
  // ignored or in conflict still goes on; a larger status is a refusal.
  if (status > IPP_STATUS_OK_CONFLICTING || jobId <= 0) {
    *error = "the printer \"" + destination + "\" refuses the job: " + cupsLastErrorString() +
             " (check that the queue accepts jobs: cupsaccept " + result->destination + ")";
    return false;
  }
  // From here on the job exists on the server, so each failure below returns through this lambda.
  // The reason is copied into a string before the call, so the cancel request cannot overwrite the
  // CUPS error text it came from.
  auto cancel = [&](const std::string& why) {
    cupsCancelDestJob(http, dest.get(), jobId);
    *error = "the job could not be sent to \"" + destination + "\" and was cancelled: " + why;
    return false;
  };

  std::vector<char> buffer(256 * 1024);
  for (size_t i = 0; i < pdfFds.size(); ++i) {
    const int pdfFd = pdfFds[i];
    // Tells the server whether more documents follow: three PDFs give 0, 0, 1, and the 1 closes
    // the job.
    const int last = i + 1 == pdfFds.size() ? 1 : 0;
    if (cupsStartDestDocument(http, dest.get(), info.get(), jobId, "qorprint.pdf",
                              CUPS_FORMAT_PDF, 0, nullptr, last) != HTTP_STATUS_CONTINUE) {
      return cancel(cupsLastErrorString());
    }
    off_t offset = 0;
    // The offset grows by what was really read, so short reads do no harm. A PDF of 600,000 bytes
    // goes as 262,144, 262,144 and 75,712, and the next read gives 0 and ends the loop.
    for (;;) {
      const ssize_t n = ::pread(pdfFd, buffer.data(), buffer.size(), offset);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        cupsFinishDestDocument(http, dest.get(), info.get());
        return cancel("cannot read the job's PDF: " + errorText(errno));
      }
      if (n == 0) break;
      offset += n;
      if (cupsWriteRequestData(http, buffer.data(), static_cast<size_t>(n)) !=
          HTTP_STATUS_CONTINUE) {
        // The document is finished first because the cancel request uses the same connection,
        // which is still in the middle of this one.
        cupsFinishDestDocument(http, dest.get(), info.get());
        return cancel(cupsLastErrorString());
      }
    }
    // The server's answer to the document comes here, so bytes that were all written may still be
    // refused.
    if (cupsFinishDestDocument(http, dest.get(), info.get()) > IPP_STATUS_OK_CONFLICTING) {
      return cancel(cupsLastErrorString());
    }
  }
  result->jobId = jobId;
  // These options were fetched with the destination, so this is the queue's state before the job
  // was sent. IPP gives 5 for a stopped printer; a destination without the option counts as not
  // stopped.
  const char* state = cupsGetOption("printer-state", dest->num_options, dest->options);
  result->queueStopped = state && std::string(state) == "5";
  return true;
}

}  // namespace qor
