#include <iostream>

#include "app/preview_program.h"

int main(int argc, char**) {
  if (argc > 1) {
    std::cerr << "qorpreview takes no arguments: it is started as QORPRINT, with QORTMP naming "
                 "the work folder\n";
    return 2;
  }
  try {
    return qor::runPreview(qor::processEnvironment(), std::cout, std::cerr);
  } catch (const std::exception& e) {
    std::cerr << "qorpreview: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "qorpreview: unexpected failure\n";
  }
  return 2;
}
