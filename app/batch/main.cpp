// quarnel-batch: runs the flow model from the command line and prints the
// numbers (see BatchDriver.h for the grammar).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "BatchDriver.h"
#include "Model.h"

int main(int argc, char** argv) {
  // A standard stream that was closed by the caller gets /dev/null opened
  // read-only in its place: writing to it then fails, and no file the run
  // opens later can take its number and receive the output.
  for (int fd = 0; fd <= 2; ++fd)
    if (fcntl(fd, F_GETFD) == -1) {
      const int opened = open("/dev/null", O_RDONLY);
      if (opened >= 0 && opened != fd) {
        dup2(opened, fd);
        close(opened);
      }
    }
  std::ios::sync_with_stdio(false);
  InstallBatchSignalHandlers();
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int status = BatchMain(args, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
    std::cout.flush();
    return status;
  } catch (const std::bad_alloc&) {
    // Out of memory before a command ran (the arguments, the options).
    std::cout.flush();
    std::fputs(kOutOfMemoryMessage, stderr);
    std::fputs("\n", stderr);
    return kBatchCommandFailed;
  }
}
