#include "testing/cups_scheduler.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "testing/faults.h"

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

// A TCP port of 127.0.0.1 that nothing listens on now.
int freePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

}  // namespace

CupsScheduler::CupsScheduler(std::string cupsdPath, std::string lpadminPath)
    : cupsdPath_(std::move(cupsdPath)), lpadminPath_(std::move(lpadminPath)) {
  socket_ = folder_.path() + "cups.sock";
}

CupsScheduler::~CupsScheduler() { stop(); }

bool CupsScheduler::start(std::string* error) {
  const std::string& top = folder_.path();
  for (const char* sub : {"root", "spool", "spool/tmp", "cache", "state", "log", "home"}) {
    ::mkdir((top + sub).c_str(), 0755);
  }
  port_ = freePort();
  writeFile(top + "root/cupsd.conf",
            "Listen " + socket_ + "\nListen 127.0.0.1:" + std::to_string(port_) +
                "\nServerName 127.0.0.1\n"
                "PreserveJobFiles Yes\n"
                "PreserveJobHistory Yes\n"
                "MaxJobs 0\n"
                // Job files are written at once, so that a test reads a job as soon as it is in.
                "DirtyCleanInterval 0\n"
                "LogLevel info\n"
                "Browsing No\n"
                "WebInterface No\n"
                "DefaultAuthType None\n"
                "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                "<Location /admin>\nOrder allow,deny\nAllow all\n</Location>\n"
                "<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n");
  std::string files = "ServerRoot " + top + "root\nRequestRoot " + top + "spool\nTempDir " + top +
                      "spool/tmp\nCacheDir " + top + "cache\nStateDir " + top + "state\nErrorLog " +
                      top + "log/error_log\nAccessLog " + top + "log/access_log\nPageLog " + top +
                      "log/page_log\nFileDevice Yes\n";
  // cupsd refuses to run its helpers as root; as root it takes the printing system's user.
  if (::geteuid() == 0) files += "User lp\nGroup lp\n";
  writeFile(top + "root/cups-files.conf", files);
  // The scheduler's user must reach its folders inside the test's private folder.
  openFoldersToOthers(top);

  pid_ = ::fork();
  if (pid_ == 0) {
    int log = ::open((top + "log/cupsd.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, 0);
    ::dup2(log, 1);
    ::dup2(log, 2);
    std::string conf = top + "root/cupsd.conf";
    std::string filesConf = top + "root/cups-files.conf";
    const char* argv[] = {cupsdPath_.c_str(), "-f",   "-c", conf.c_str(), "-s",
                          filesConf.c_str(),  nullptr};
    ::execv(cupsdPath_.c_str(), const_cast<char**>(argv));
    ::_exit(127);
  }
  if (pid_ < 0) {
    *error = "cannot start cupsd";
    return false;
  }
  // Waits for the socket rather than for a fixed time; a scheduler that ends gives up at once.
  for (int tries = 0; tries < 400; ++tries) {
    if (answers(socket_)) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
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
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

int CupsScheduler::runTool(const std::string& path, const std::vector<std::string>& arguments) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int log =
        ::open((folder_.path() + "log/tools.out").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ::dup2(log, 1);
    ::dup2(log, 2);
    std::vector<std::string> all = {path, "-h", socket_};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::setenv("HOME", homeFolder().c_str(), 1);
    ::execv(path.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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
  std::vector<int> ids;
  for (const std::string& entry : folderEntries(folder_.path() + "spool")) {
    if (entry.size() == 6 && entry[0] == 'c') ids.push_back(std::stoi(entry.substr(1)));
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::string CupsScheduler::jobDocument(int id) const {
  char name[32];
  std::snprintf(name, sizeof name, "spool/d%05d-001", id);
  return readFile(folder_.path() + name);
}

std::string CupsScheduler::jobControl(int id) const {
  char name[32];
  std::snprintf(name, sizeof name, "spool/c%05d", id);
  return readFile(folder_.path() + name);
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
