#include "app/merge_program.h"

int main() {
  try {
    qor::runQorMerge(qor::processEnvironment());
  } catch (...) {
    // The program reports nothing and always ends with status 0.
  }
  return 0;
}
