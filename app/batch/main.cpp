// quarnel-batch: runs the flow model from the command line and prints the
// numbers (see BatchDriver.h for the grammar).
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "BatchDriver.h"
#include "MessageCatalogue.h"
#include "Model.h"

namespace quarnel {

namespace {

// Memory held back from the start, so that the exception of a failed
// allocation can itself be allocated: under a tight limit the C++ runtime
// may have no room left for it, and the program would end with an abort
// instead of the out-of-memory message.
constexpr std::size_t kReserveBytes = 64 * 1024;
std::atomic<void*> gReserve{nullptr};

// The out-of-memory message on standard error without allocating anything.
void WriteOutOfMemory() {
  const std::string_view message = MessageTemplate(TMessageId::OutOfMemory);
  if (::write(STDERR_FILENO, message.data(), message.size()) >= 0) (void)!::write(STDERR_FILENO, "\n", 1);
}

// The address space the libraries' initializers and the start of main take,
// with room to spare (about 140 KiB were measured: the C++ runtime's
// exception pool, Highway's timer calibration, the reserve above).
constexpr std::size_t kStartingRoomBytes = 512 * 1024;

// Runs before the initializers of every library (the executable's preinit
// array comes first). An initializer whose allocation fails under a tight
// address-space limit ends the process with an abort before main can give
// any answer; a start without the room they need gives the out-of-memory
// message and status 2 here instead. The room is tried with a mapping of its
// size, made by the system call itself (no allocator or interceptor is ready
// yet), and given back at once.
void CheckStartingRoom(int, char**, char**) {
  const long room =
      syscall(SYS_mmap, nullptr, kStartingRoomBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (room < 0 && room > -4096) {
    WriteOutOfMemory();
    _exit(kBatchCommandFailed);
  }
  syscall(SYS_munmap, room, kStartingRoomBytes);
}

[[gnu::section(".preinit_array"), gnu::used]] void (*const kCheckStartingRoom)(int, char**, char**) = CheckStartingRoom;

void OnAllocationFailure() {
  std::free(gReserve.exchange(nullptr));
  throw std::bad_alloc();
}

}  // namespace

}  // namespace quarnel

using namespace quarnel;

int main(int argc, char** argv) {
  gReserve = std::malloc(kReserveBytes);
  if (!gReserve) {
    // Not even the reserve fits: answer without allocating anything more.
    WriteOutOfMemory();
    return kBatchCommandFailed;
  }
  std::set_new_handler(OnAllocationFailure);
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
    std::fputs(MessageTemplate(TMessageId::OutOfMemory), stderr);
    std::fputs("\n", stderr);
    return kBatchCommandFailed;
  }
}
