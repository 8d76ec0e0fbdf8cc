// quarnel-batch: runs the flow model from the command line and prints the
// numbers (see BatchDriver.h for the grammar).
#include <iostream>
#include <string>
#include <vector>

#include "BatchDriver.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int status = BatchMain(args, std::cout, std::cerr);
  std::cout.flush();
  return status;
}
