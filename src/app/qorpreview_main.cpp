#include <iostream>
#include <string>
#include <vector>

#include "app/preview_program.h"

int main(int argc, char** argv) {
  try {
    if (argc > 1) {
      return qor::answerPreviewArguments(std::vector<std::string>(argv + 1, argv + argc),
                                         std::cout, std::cerr);
    }
    return qor::runPreview(qor::processEnvironment(), std::cout, std::cerr);
  } catch (const std::exception& e) {
    std::cerr << "qorpreview: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "qorpreview: unexpected failure\n";
  }
  return 2;
}
