/*
 * Passes the command-line arguments to the import and exits with the status it returns.
 */
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "app/import_program.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    return qor::runImport(args, std::cout, std::cerr, ::isatty(2) == 1);
  } catch (const std::exception& e) {
    std::cerr << "qorimport: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "qorimport: unexpected failure\n";
  }
  // Reached only after a caught exception, already reported on standard error.
  return 2;
}
