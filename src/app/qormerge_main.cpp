#include <iostream>
#include <string>
#include <vector>

#include "app/merge_program.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  // A failed write, into a pipe or beyond a file-size limit, is an error the run handles.
  qor::ignoreWriteSignals();
  qor::growHeapsInLargeSteps();
  if (argc > 1) {
    return qor::answerQorMergeArguments(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                                        std::cerr);
  }
  try {
    qor::runQorMerge(qor::processEnvironment());
  } catch (...) {
    // The program reports nothing and always ends with status 0.
  }
  return 0;
}
