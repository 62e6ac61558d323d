#include <iostream>
#include <string>
#include <vector>

#include "app/preview_program.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  // A failed write, into a closed pipe or beyond a file-size limit, is an error the run reports
  // and cleans up after, never the end of the process.
  qor::ignoreWriteSignals();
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
