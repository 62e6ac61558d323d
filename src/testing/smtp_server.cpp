#include "testing/smtp_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "testing/faults.h"
#include "testing/installation.h"

namespace qor::testing {
SmtpServer::SmtpServer(std::string script, std::string storeFolder)
    : script_(std::move(script)), store_(std::move(storeFolder)) {
  if (!store_.empty() && store_.back() != '/') store_ += '/';
  store_ += "smtp-store/";
  ::mkdir(store_.c_str(), 0755);
}

SmtpServer::~SmtpServer() { stop(); }

bool SmtpServer::start(const SmtpServerOptions& options) {
  stop();
  const std::string portFile = store_ + ".port";
  ::unlink(portFile.c_str());
  std::vector<std::string> args = {"/usr/bin/python3", script_,  "--store",       store_,
                                   "--port-file",      portFile, "--max-seconds", "600"};
  for (const std::string& r : options.refusedRecipients) {
    args.push_back("--refuse");
    args.push_back(r);
  }
  for (const std::string& r : options.deferredRecipients) {
    args.push_back("--defer");
    args.push_back(r);
  }
  if (options.dropAfter >= 0) {
    args.push_back("--drop-after");
    args.push_back(std::to_string(options.dropAfter));
  }
  if (options.hangUpAfterData >= 0) {
    args.push_back("--hang-up-after-data");
    args.push_back(std::to_string(options.hangUpAfterData));
  }
  if (options.sizeLimit >= 0) {
    args.push_back("--size-limit");
    args.push_back(std::to_string(options.sizeLimit));
  }
  if (!options.tlsCertificate.empty()) {
    args.insert(args.end(), {"--tls-cert", options.tlsCertificate, "--tls-key", options.tlsKey});
    if (options.implicitTls) args.push_back("--implicit-tls");
  }
  implicitTls_ = options.implicitTls && !options.tlsCertificate.empty();
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (!options.user.empty()) {
      ::setenv("QOR_TEST_SMTP_USER", options.user.c_str(), 1);
      ::setenv("QOR_TEST_SMTP_PASSWORD", options.password.c_str(), 1);
    }
    // The server's own warnings and tracebacks go to a log beside the store, not to the test's.
    const int log = ::open((store_ + ".server.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (log >= 0) {
      ::dup2(log, 1);
      ::dup2(log, 2);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  pid_ = pid;
  for (int i = 0; i < 400; ++i) {
    const std::string text = readFile(portFile);
    if (!text.empty()) {
      port_ = std::atoi(text.c_str());
      return port_ > 0;
    }
    int status;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    const timespec pause = {0, 50 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
  stop();
  return false;
}

void SmtpServer::stop() {
  if (pid_ < 0) return;
  ::kill(pid_, SIGTERM);
  int status;
  while (::waitpid(pid_, &status, 0) < 0) {
  }
  pid_ = -1;
}

std::vector<std::string> SmtpServer::received() const {
  std::vector<std::string> messages;
  for (const std::string& name : folderEntries(store_)) {
    if (name[0] != '.') messages.push_back(readFile(store_ + name));
  }
  return messages;
}

bool makeSelfSignedCertificate(const std::string& folder, std::string* certificate,
                               std::string* key) {
  *certificate = folder + "/certificate.pem";
  *key = folder + "/key.pem";
  return runProgram("/usr/bin/openssl",
                    {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost",
                     "-days", "2", "-keyout", *key, "-out", *certificate},
                    folder, {})
             .exitStatus == 0;
}

int unusedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

}  // namespace qor::testing
