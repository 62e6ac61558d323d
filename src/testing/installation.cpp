/*
 * Gives tests a throwaway folder, whole-file reads and writes, and a way to run a program and
 * collect its results. Files laid out under a TempFolder can serve as the current folder of a run,
 * whose exit status and output come back in a ProgramRun. runQorMergeProgram goes through
 * runProgram, which builds the child's variables with childEnvironment and reads the captured
 * streams with readFile.
 */
#include "testing/installation.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "testing/process.h"

namespace qor::testing {

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qortest-XXXXXX").string();
  std::vector<char> buf(pattern.begin(), pattern.end());
  // mkdtemp rewrites the X's in place, so it needs a writable buffer that ends in a zero byte.
  buf.push_back('\0');
  char* made = ::mkdtemp(buf.data());
  path_ = std::string(made == nullptr ? "/tmp" : made) + "/";
}

TempFolder::~TempFolder() {
  // The error_code overloads report file system errors here instead of throwing out of a
  // destructor. An entry gets its bits before increment steps into it, since a folder without them
  // could not be listed.
  std::error_code ec;
  // Tests may leave read-only folders behind; give the owner the bits back before removing.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    ::chmod(it->path().c_str(), 0700);
  }
  ::chmod(path_.c_str(), 0700);
  std::filesystem::remove_all(path_, ec);
}

std::string TempFolder::systemPath() const {
  std::string s = path_;
  for (char& c : s) {
    if (c == '/') c = '\\';
  }
  return s;
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  // An empty file inserts nothing and sets the fail bit of ss, which does no harm: str() is still
  // empty.
  ss << in.rdbuf();
  return ss.str();
}

std::string commandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

bool fileIsThere(const std::string& path) {
  struct stat st;
  // lstat looks at a link itself, so a link whose target is missing still counts as there.
  return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> childEnvironment(const std::map<std::string, std::string>& environment) {
  std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
  for (const auto& [k, v] : environment) env.push_back(k + "=" + v);
  return env;
}

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& currentFolder,
                      const std::map<std::string, std::string>& environment) {
  ProgramRun run;
  static int counter = 0;
  // The process id separates test processes running side by side, and the counter separates the
  // runs within one. Going through files, the child can fill both streams without anyone having to
  // drain two pipes in step.
  std::string stem = (std::filesystem::temp_directory_path() /
                      ("qortest-" + std::to_string(::getpid()) + "-" + std::to_string(++counter)))
                         .string();
  std::string outPath = stem + ".out";
  std::string errPath = stem + ".err";
  ProcessStart start;
  start.program = program;
  start.arguments = arguments;
  start.environment = childEnvironment(environment);
  start.folder = currentFolder;
  start.output = outPath;
  start.error = errPath;
  run.exitStatus = runProcess(start);
  run.standardOutput = readFile(outPath);
  run.standardError = readFile(errPath);
  ::unlink(outPath.c_str());
  ::unlink(errPath.c_str());
  return run;
}

ProgramRun runQorMergeProgram(const std::string& currentFolder,
                              const std::map<std::string, std::string>& environment) {
  return runProgram(QORMERGE_PATH, {}, currentFolder, environment);
}

}  // namespace qor::testing
