#include "testing/faults.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace qor::testing {

int runInChild(const std::function<int()>& body) {
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) ::_exit(body());
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool dropRootInChild() {
  if (::geteuid() != 0) return true;
  const gid_t nogroup = 65534;
  const uid_t nobody = 65534;
  return ::setgroups(0, nullptr) == 0 && ::setgid(nogroup) == 0 && ::setuid(nobody) == 0 &&
         ::geteuid() == nobody;
}

void openFoldersToOthers(const std::string& hostFolder) {
  ::chmod(hostFolder.c_str(), 0755);
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(hostFolder, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (it->is_directory(ec)) ::chmod(it->path().c_str(), 0755);
  }
}

void writeFileWithHole(const std::string& path, const std::string& head, int64_t holeBytes,
                       const std::string& tail) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  bool ok = ::write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size());
  const off_t tailAt = static_cast<off_t>(head.size() + holeBytes);
  ok = ok && ::pwrite(fd, tail.data(), tail.size(), tailAt) == static_cast<ssize_t>(tail.size());
  ok = ok && ::ftruncate(fd, tailAt + static_cast<off_t>(tail.size())) == 0;
  ::close(fd);
  if (!ok) ::unlink(path.c_str());
}

std::vector<std::string> folderEntries(const std::string& hostFolder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(hostFolder, ec)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

pid_t startQorMerge(const QorMergeStart& start, const std::string& outPath,
                    const std::string& errPath) {
  std::vector<std::string> env = childEnvironment(start.environment);
  std::vector<std::string> args = {QORMERGE_PATH};
  args.insert(args.end(), start.arguments.begin(), start.arguments.end());
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  const int in = ::open("/dev/null", O_RDONLY);
  const int out = outPath.empty() ? ::open("/dev/null", O_WRONLY)
                                  : ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err = errPath.empty() ? ::open("/dev/null", O_WRONLY)
                                  : ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
      ::dup2(err, 2) < 0 || ::chdir(start.currentFolder.c_str()) != 0) {
    ::_exit(127);
  }
  for (int fd : {in, out, err}) {
    if (fd > 2) ::close(fd);
  }
  if (start.prepare) start.prepare();
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  ::alarm(start.deadlineSeconds);  // kept across the exec
  ::execve(QORMERGE_PATH, argv.data(), envp.data());
  ::_exit(127);
}

int waitForProgram(pid_t pid) {
  if (pid < 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

ProgramRun runQorMergeProcess(const QorMergeStart& start) {
  const std::string stem = (std::filesystem::temp_directory_path() /
                            ("qorrun-" + std::to_string(::getpid()) + "-" +
                             std::to_string(reinterpret_cast<uintptr_t>(&start))))
                               .string();
  ProgramRun run;
  run.exitStatus = waitForProgram(startQorMerge(start, stem + ".out", stem + ".err"));
  run.standardOutput = readFile(stem + ".out");
  run.standardError = readFile(stem + ".err");
  ::unlink((stem + ".out").c_str());
  ::unlink((stem + ".err").c_str());
  return run;
}

}  // namespace qor::testing
