#include "app/batch/ProcessStart.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string_view>

#include "app/batch/BatchDriver.h"
#include "app/batch/BatchRun.h"
#include "session/MessageCatalogue.h"

namespace quarnel {

namespace {

// Memory held back from the start, so that the exception of a failed
// allocation can itself be allocated: under a tight limit the C++ runtime
// may have no room left for it, and the program would end with an abort
// instead of the out-of-memory message.
constexpr std::size_t kReserveBytes = 64 * 1024;
std::atomic<void*> gReserve{nullptr};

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

void WriteOutOfMemory() {
  const std::string_view message = MessageTemplate(TMessageId::OutOfMemory, BatchLanguage());
  if (::write(STDERR_FILENO, message.data(), message.size()) >= 0) (void)!::write(STDERR_FILENO, "\n", 1);
}

bool PrepareBatchProcess() {
  gReserve = std::malloc(kReserveBytes);
  if (!gReserve) {
    // Not even the reserve fits: answer without allocating anything more.
    WriteOutOfMemory();
    return false;
  }
  std::set_new_handler(OnAllocationFailure);
  for (int fd = 0; fd <= 2; ++fd)
    if (fcntl(fd, F_GETFD) == -1) {
      const int opened = open("/dev/null", O_RDONLY);
      if (opened >= 0 && opened != fd) {
        dup2(opened, fd);
        close(opened);
      }
    }
  return true;
}

}  // namespace quarnel
