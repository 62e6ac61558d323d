#ifndef QOR_TESTING_INSTALLATION_H_
#define QOR_TESTING_INSTALLATION_H_

#include <map>
#include <string>
#include <vector>

namespace qor::testing {

// A temporary folder for one test, removed with everything in it when the object goes.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The host path of the folder, ending with "/".
  const std::string& path() const { return path_; }
  // The folder in the system's form, ending with "\" (what QORTMP or QORROOT would hold).
  std::string systemPath() const;

 private:
  std::string path_;
};

// Writes `bytes` to the host path `path`, creating its folders.
void writeFile(const std::string& path, const std::string& bytes);
// The bytes of the host file `path`; empty when it cannot be read.
std::string readFile(const std::string& path);
bool fileIsThere(const std::string& path);

// What the shell command `command` writes to standard output; empty when it cannot start.
std::string commandOutput(const std::string& command);

// The environment of a child process that tests and benchmarks start: PATH and exactly
// `environment`, as "NAME=value".
std::vector<std::string> childEnvironment(const std::map<std::string, std::string>& environment);

// The result of running the qormerge program as a process.
struct ProgramRun {
  int exitStatus = -1;
  std::string standardOutput;
  std::string standardError;
};

// Runs `program` with `arguments` in `currentFolder` with exactly `environment` (plus PATH),
// standard input empty.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& currentFolder,
                      const std::map<std::string, std::string>& environment);

// Runs the built qormerge in `currentFolder` with exactly `environment` (plus PATH).
ProgramRun runQorMergeProgram(const std::string& currentFolder,
                              const std::map<std::string, std::string>& environment);

}  // namespace qor::testing

#endif  // QOR_TESTING_INSTALLATION_H_
