#ifndef QOR_TESTING_CUPS_SCHEDULER_H_
#define QOR_TESTING_CUPS_SCHEDULER_H_

#include <string>
#include <vector>

#include "testing/installation.h"
#include "testing/process.h"

namespace qor::testing {

// A print scheduler of the test's own: cupsd with its configuration, spool and state in a
// temporary folder, listening only on a unix socket there, keeping every job's file so that a
// test reads what was printed. Started by start(), stopped when the object goes.
class CupsScheduler {
 public:
  CupsScheduler(std::string cupsdPath, std::string lpadminPath);
  ~CupsScheduler();
  CupsScheduler(const CupsScheduler&) = delete;
  CupsScheduler& operator=(const CupsScheduler&) = delete;

  // Starts cupsd and waits until it answers on its socket. False, with a reason in `error`.
  bool start(std::string* error);
  void stop();

  // What a client sets as CUPS_SERVER to reach this scheduler.
  const std::string& socketPath() const { return socket_; }
  // The IPP URI of the queue `name` through the scheduler's port on 127.0.0.1.
  std::string ippUri(const std::string& name) const {
    return "ipp://127.0.0.1:" + std::to_string(port_) + "/printers/" + name;
  }
  // A folder for the clients' HOME, so that no lpoptions of the real user take part.
  std::string homeFolder() const { return folder_.path() + "home/"; }

  // Adds an enabled raw queue `name` that accepts jobs and throws their output away.
  bool addQueue(const std::string& name, std::string* error);
  // Runs lpadmin with `arguments` against this scheduler; its exit status.
  int lpadmin(const std::vector<std::string>& arguments);
  // Stops the queue `name` (it still accepts jobs, but holds them), or makes it refuse jobs.
  bool stopQueue(const std::string& name);
  bool rejectJobs(const std::string& name);

  // The ids of the jobs the scheduler has been given, in order, as it answers for them; their
  // control files are written by then.
  std::vector<int> jobIds() const;
  // The document `document` (1-based) of job `id` as the scheduler received it; empty when
  // there is none.
  std::string jobDocument(int id, int document = 1) const;
  // The bytes of job `id`'s control file (its IPP attributes), for attributes a test checks;
  // empty when the scheduler has no such job.
  std::string jobControl(int id) const;

 private:
  // Runs a tool against this scheduler; its output to `output`, or appended to the tools' log.
  int runTool(const std::string& path, const std::vector<std::string>& arguments,
              const std::string& output = "") const;
  std::string lpstatPath() const;

  std::string cupsdPath_;
  std::string lpadminPath_;
  TempFolder folder_;
  std::string socket_;
  int port_ = 0;
  Process cupsd_;
};

// The value of the integer attribute `name` in an IPP control file, or -1.
int ippIntegerAttribute(const std::string& control, const std::string& name);
// The text of the name or text attribute `name` in an IPP control file, or empty.
std::string ippTextAttribute(const std::string& control, const std::string& name);

}  // namespace qor::testing

#endif  // QOR_TESTING_CUPS_SCHEDULER_H_
