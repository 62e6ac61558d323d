/*
 * Runs an SMTP server script under Python as a child process and reads its results back from
 * files. start() turns the options into arguments, then polls a port file until it has text; url()
 * and port() use the number found there. received() and arrivals() read the store folder, which
 * neither start() nor stop() empties, so what it holds outlasts a restart.
 */
#include "testing/smtp_server.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "testing/faults.h"
#include "testing/installation.h"
#include "testing/process.h"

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
  // An old port file must go first, or the polling below would take the port of the earlier run.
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
  if (!options.refusalText.empty()) {
    args.push_back("--refusal-text");
    args.push_back(options.refusalText);
  }
  // Zero is a real limit and is passed on, here and in the next two options; only a negative value
  // leaves the option out.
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
  if (options.smtpUtf8) args.push_back("--smtputf8");
  if (!options.pipelining) args.push_back("--no-pipelining");
  if (options.slowDown > 0) {
    args.push_back("--slow-down");
    args.push_back(std::to_string(options.slowDown));
  }
  if (!options.tlsCertificate.empty()) {
    args.insert(args.end(), {"--tls-cert", options.tlsCertificate, "--tls-key", options.tlsKey});
    if (options.implicitTls) args.push_back("--implicit-tls");
  }
  // The same condition as for --implicit-tls, so that url() says smtps only when the server was
  // told to begin with TLS.
  implicitTls_ = options.implicitTls && !options.tlsCertificate.empty();
  ProcessStart server;
  server.program = args[0];
  server.arguments.assign(args.begin() + 1, args.end());
  // The server's own warnings and tracebacks go to a log beside the store, not to the test's.
  server.output = server.error = store_ + ".server.log";
  server.appendOutput = true;
  // The variables are set in the child alone, so the test's own environment stays as it is; they
  // reach the server because server.environment is not given.
  server.beforeExec = [&options] {
    if (!options.user.empty()) {
      ::setenv("QOR_TEST_SMTP_USER", options.user.c_str(), 1);
      ::setenv("QOR_TEST_SMTP_PASSWORD", options.password.c_str(), 1);
    }
  };
  if (!server_.start(server)) return false;
  // 400 rounds of 50 ms make the 20 seconds; a child that ends early, such as with 127 when Python
  // cannot be executed, cuts the wait short.
  for (int i = 0; i < 400; ++i) {
    const std::string text = readFile(portFile);
    if (!text.empty()) {
      port_ = std::atoi(text.c_str());
      return port_ > 0;
    }
    if (server_.ended()) {
      server_ = Process();
      return false;
    }
    const timespec pause = {0, 50 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
  stop();
  return false;
}

// Without a child both calls do nothing, so stop() needs no earlier start(). wait() has no time
// limit: it lasts until the server has ended.
void SmtpServer::stop() {
  server_.kill(SIGTERM);
  server_.wait();
  server_ = Process();
}

std::vector<std::string> SmtpServer::received() const {
  std::vector<std::string> messages;
  for (const std::string& name : folderEntries(store_)) {
    // The length test comes first because size() - 4 would wrap round for a shorter name and
    // compare would throw.
    const bool message = name.size() > 4 && name.compare(name.size() - 4, 4, ".eml") == 0;
    if (name[0] != '.' && message) messages.push_back(readFile(store_ + name));
  }
  return messages;
}

std::vector<double> SmtpServer::arrivals() const {
  std::vector<double> times;
  const std::string text = readFile(store_ + "arrivals.txt");
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    times.push_back(std::atof(text.substr(start, end - start).c_str()));
    start = end + 1;
  }
  return times;
}

// Both paths are set before openssl runs, so they are filled in even when it fails.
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

}  // namespace qor::testing
