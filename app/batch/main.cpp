// quarnel-batch: runs the flow model from the command line and prints the
// numbers (see BatchDriver.h for the grammar).
#include <unistd.h>

#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "app/batch/BatchDriver.h"
#include "app/batch/ProcessStart.h"

using namespace quarnel;

int main(int argc, char** argv) {
  if (!PrepareBatchProcess()) return kBatchCommandFailed;
  // The standard streams stay synchronised with C's stdio: unsynchronising
  // them allocates their buffers at once, and that allocation failing under
  // a tight memory limit ended the program before the out-of-memory answer
  // below could be given.
  InstallBatchSignalHandlers();
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int status = BatchMain(args, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
    std::cout.flush();
    return status;
  } catch (const std::bad_alloc&) {
    // Out of memory before a command ran (the arguments, the options).
    std::cout.flush();
    WriteOutOfMemory();
    return kBatchCommandFailed;
  }
}
