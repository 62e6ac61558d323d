/*
 * Puts files, rights and processes into the states fault tests need, and runs qormerge under them.
 * Changes that bind a whole process belong in a forked child, of which the caller sees just the
 * exit status. Both ways of running qormerge share one path: the waiting form starts it with
 * temporary output files, waits, then reads and removes them.
 */
#include "testing/faults.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace qor::testing {

int runInChild(const std::function<int()>& body) {
  Process child;
  // Gives -1 when the child cannot be started, so `body` has not run.
  if (!child.startFunction(body)) return -1;
  return child.wait();
}

bool dropRootInChild() {
  if (::geteuid() != 0) return true;
  const gid_t nogroup = 65534;
  const uid_t nobody = 65534;
  // The user is changed last: once root is given up, the process may no longer change its groups.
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
  // Writing an empty tail does not lengthen the file, so the size is set here: a head of 4, a hole
  // of 100 and no tail give 104 bytes.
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
  // directory_iterator promises no order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

Process startQorMerge(const QorMergeStart& start, const std::string& outPath,
                      const std::string& errPath) {
  ProcessStart process;
  process.program = QORMERGE_PATH;
  process.arguments = start.arguments;
  process.environment = childEnvironment(start.environment);
  process.folder = start.currentFolder;
  process.output = outPath;
  process.error = errPath;
  process.beforeExec = start.prepare;
  process.deadlineSeconds = start.deadlineSeconds;
  Process program;
  program.start(process);
  return program;
}

ProgramRun runQorMergeProcess(const QorMergeStart& start) {
  // The process id keeps test processes that run at the same time from sharing output files.
  const std::string stem = (std::filesystem::temp_directory_path() /
                            ("qorrun-" + std::to_string(::getpid()) + "-" +
                             std::to_string(reinterpret_cast<uintptr_t>(&start))))
                               .string();
  ProgramRun run;
  run.exitStatus = startQorMerge(start, stem + ".out", stem + ".err").wait();
  run.standardOutput = readFile(stem + ".out");
  run.standardError = readFile(stem + ".err");
  ::unlink((stem + ".out").c_str());
  ::unlink((stem + ".err").c_str());
  return run;
}

}  // namespace qor::testing
