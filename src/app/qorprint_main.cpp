#include <unistd.h>

#include <iostream>

#include "app/print_program.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  // A failed write, into a closed pipe or beyond a file-size limit, is an error the run reports
  // and cleans up after, never the end of the process.
  qor::ignoreWriteSignals();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  try {
    return qor::runPrintProgram(arguments, qor::processEnvironment(), std::cout, std::cerr,
                                ::isatty(2) == 1, /*guarded=*/true);
  } catch (const std::exception& e) {
    std::cerr << "qorprint: error: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "qorprint: error: unexpected failure\n";
  }
  return 1;
}
