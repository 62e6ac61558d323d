#include "testing/cups_scheduler.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>

#include "testing/faults.h"
#include "testing/process.h"

namespace qor::testing {
namespace {

bool answers(const std::string& socketPath) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

// A job's control file as cupsd last saved it. cupsd saves it again at each change of the job's
// state, moving the old file aside (to .O) before it renames the new one into place, so for a
// moment there is none: a read that finds nothing is tried again rather than taken as empty.
std::string readControlFile(const std::string& path) {
  for (int tries = 0; tries < 2400; ++tries) {
    std::string bytes = readFile(path);
    if (!bytes.empty()) return bytes;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return "";
}

}  // namespace

CupsScheduler::CupsScheduler(std::string cupsdPath, std::string lpadminPath)
    : cupsdPath_(std::move(cupsdPath)), lpadminPath_(std::move(lpadminPath)) {
  socket_ = folder_.path() + "cups.sock";
}

CupsScheduler::~CupsScheduler() { stop(); }

bool CupsScheduler::start(std::string* error) {
  stop();
  const std::string& top = folder_.path();
  port_ = unusedPort();
  // The configuration the demo's scheduler has too, written by one script for both.
  ProcessStart setUp;
  setUp.program = "/bin/bash";
  setUp.arguments = {QOR_SOURCE_DIR "/scripts/private-cupsd.sh", top, std::to_string(port_)};
  setUp.output = setUp.error = top + "setup.out";
  if (runProcess(setUp) != 0) {
    *error = "cannot configure cupsd: " + readFile(top + "setup.out");
    return false;
  }

  ProcessStart cupsd;
  cupsd.program = cupsdPath_;
  cupsd.arguments = {"-f", "-c", top + "root/cupsd.conf", "-s", top + "root/cups-files.conf"};
  cupsd.output = cupsd.error = top + "log/cupsd.out";
  if (!cupsd_.start(cupsd)) {
    *error = "cannot start cupsd";
    return false;
  }
  // Waits for the socket rather than for a fixed time; a scheduler that ends gives up at once.
  for (int tries = 0; tries < 400; ++tries) {
    if (answers(socket_)) return true;
    if (cupsd_.ended()) {
      cupsd_ = Process();
      *error = "cupsd ended at start: " + readFile(top + "log/cupsd.out") +
               readFile(top + "log/error_log");
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  *error = "cupsd does not answer on " + socket_;
  stop();
  return false;
}

void CupsScheduler::stop() {
  cupsd_.kill(SIGTERM);
  // cupsd can sit in its shutdown for its whole client timeout (300 s) on a loaded machine; the
  // tests have read what they need by now.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (cupsd_.pid() > 0 && !cupsd_.ended() && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  cupsd_.kill(SIGKILL);
  cupsd_.wait();
  cupsd_ = Process();
}

int CupsScheduler::runTool(const std::string& path, const std::vector<std::string>& arguments,
                           const std::string& output) const {
  ProcessStart tool;
  tool.program = path;
  tool.arguments = {"-h", socket_};
  tool.arguments.insert(tool.arguments.end(), arguments.begin(), arguments.end());
  tool.output = tool.error = output.empty() ? folder_.path() + "log/tools.out" : output;
  tool.appendOutput = output.empty();
  const std::string home = homeFolder();
  tool.beforeExec = [&home] { ::setenv("HOME", home.c_str(), 1); };
  return runProcess(tool);
}

int CupsScheduler::lpadmin(const std::vector<std::string>& arguments) {
  return runTool(lpadminPath_, arguments);
}

bool CupsScheduler::addQueue(const std::string& name, std::string* error) {
  if (lpadmin({"-p", name, "-E", "-v", "file:///dev/null", "-m", "raw"}) != 0) {
    *error =
        "lpadmin cannot add the queue " + name + ": " + readFile(folder_.path() + "log/tools.out");
    return false;
  }
  return true;
}

bool CupsScheduler::stopQueue(const std::string& name) {
  // lpadmin's sibling tools live beside it: cupsdisable and cupsreject.
  std::string dir = lpadminPath_.substr(0, lpadminPath_.rfind('/') + 1);
  return runTool(dir + "cupsdisable", {name}) == 0;
}

bool CupsScheduler::rejectJobs(const std::string& name) {
  std::string dir = lpadminPath_.substr(0, lpadminPath_.rfind('/') + 1);
  return runTool(dir + "cupsreject", {name}) == 0;
}

std::vector<int> CupsScheduler::jobIds() const {
  // The scheduler answers for its jobs: it writes a job's control file in its main loop after
  // the request, so a client that has ended may be ahead of the spool folder (under load, by
  // seconds). Its list, and then each job's file, are waited for.
  const std::string listed = folder_.path() + "log/jobs.out";
  std::vector<int> ids;
  if (runTool(lpstatPath(), {"-W", "all", "-o"}, listed) != 0) return ids;
  std::istringstream lines(readFile(listed));
  for (std::string line; std::getline(lines, line);) {
    // "QUEUE-ID USER SIZE DATE": the id follows the last '-' of the first word.
    std::string word = line.substr(0, line.find(' '));
    size_t dash = word.rfind('-');
    if (dash != std::string::npos && dash + 1 < word.size())
      ids.push_back(std::atoi(word.c_str() + dash + 1));
  }
  std::sort(ids.begin(), ids.end());
  for (int id : ids) {
    char name[32];
    std::snprintf(name, sizeof name, "spool/c%05d", id);
    for (int tries = 0; tries < 2400 && !fileIsThere(folder_.path() + name); ++tries)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return ids;
}

std::string CupsScheduler::lpstatPath() const {
  // lpadmin's sibling for users: in the same folder, or in bin beside its sbin.
  std::string dir = lpadminPath_.substr(0, lpadminPath_.rfind('/') + 1);
  if (fileIsThere(dir + "lpstat")) return dir + "lpstat";
  if (dir.size() >= 5 && dir.compare(dir.size() - 5, 5, "sbin/") == 0)
    return dir.substr(0, dir.size() - 5) + "bin/lpstat";
  return "lpstat";
}

std::string CupsScheduler::jobDocument(int id, int document) const {
  jobIds();  // the job's files are written by then
  char name[32];
  std::snprintf(name, sizeof name, "spool/d%05d-%03d", id, document);
  return readFile(folder_.path() + name);
}

std::string CupsScheduler::jobControl(int id) const {
  const std::vector<int> ids = jobIds();  // the job's files are written by then
  if (std::find(ids.begin(), ids.end(), id) == ids.end()) return "";
  char name[32];
  std::snprintf(name, sizeof name, "spool/c%05d", id);
  return readControlFile(folder_.path() + name);
}

namespace {

// An attribute in IPP's encoding: a value tag, a 2-byte name length, the name, a 2-byte value
// length, the value. Returns the position of the value and its length.
bool findAttribute(const std::string& control, const std::string& name, size_t* at,
                   size_t* length) {
  std::string key;
  key += static_cast<char>(name.size() >> 8);
  key += static_cast<char>(name.size() & 0xff);
  key += name;
  size_t p = control.find(key);
  if (p == std::string::npos || p + key.size() + 2 > control.size()) return false;
  p += key.size();
  *length =
      (static_cast<unsigned char>(control[p]) << 8) | static_cast<unsigned char>(control[p + 1]);
  *at = p + 2;
  return *at + *length <= control.size();
}

}  // namespace

int ippIntegerAttribute(const std::string& control, const std::string& name) {
  size_t at = 0, length = 0;
  if (!findAttribute(control, name, &at, &length) || length != 4) return -1;
  int value = 0;
  for (size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(control[at + i]);
  return value;
}

std::string ippTextAttribute(const std::string& control, const std::string& name) {
  size_t at = 0, length = 0;
  if (!findAttribute(control, name, &at, &length)) return "";
  return control.substr(at, length);
}

}  // namespace qor::testing
