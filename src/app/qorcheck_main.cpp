/*
 * Runs the check and exits with its status, or with 2 after reporting an exception.
 */
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "app/check_program.h"

int main(int argc, char** argv) {
  try {
    // The last argument is true only when standard error is a terminal.
    return qor::runQorCheck(std::vector<std::string>(argv + 1, argv + argc),
                            qor::processEnvironment(), std::cout, std::cerr,
                            ::isatty(STDERR_FILENO) == 1);
  } catch (const std::exception& e) {
    std::cerr << "qorcheck: error: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "qorcheck: error: unexpected failure\n";
  }
  return 2;
}
