// The two functions of Highway's shared library that the vector kernel's
// dispatch calls (SimdKernel.cpp: the chosen target and the targets the
// processor supports), reached through the library loaded at their first
// call rather than at the program's start. The library's static
// initialisation calibrates a timer, which would otherwise be most of the
// start-up of every program here (quarnel-batch --help among them), fast mode
// or not.
//
// Where the library cannot be loaded (or the memory left is too little for
// it), the kernel keeps to the instruction set
// it was compiled for as the baseline (HWY_STATIC_TARGET), which every
// processor that runs the program has: the same sums on fewer lanes.
#include <dlfcn.h>
#include <hwy/targets.h>
#include <sys/mman.h>

namespace {

struct THighway {
  hwy::ChosenTarget& (*chosen)() = nullptr;
  std::int64_t (*supported)() = nullptr;
};

// The address space the library and its initializer take, with room to
// spare: its initializer ends the process when an allocation of its own is
// refused, so under a limit too tight for it the library is not loaded.
constexpr std::size_t kLoadingRoomBytes = 1024 * 1024;

bool RoomToLoad() {
  void* room = mmap(nullptr, kLoadingRoomBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (room == MAP_FAILED) return false;
  munmap(room, kLoadingRoomBytes);
  return true;
}

// Looked up once, the first time the kernel dispatches; a program that never
// does never loads the library.
const THighway& Highway() {
  static const THighway highway = [] {
    THighway h;
    if (!RoomToLoad()) return h;
    void* library = dlopen("libhwy.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!library) return h;
    void* chosen = dlvsym(library, "_ZN3hwy15GetChosenTargetEv", "HWY_0");
    void* supported = dlvsym(library, "_ZN3hwy16SupportedTargetsEv", "HWY_0");
    if (!chosen || !supported) return h;
    h.chosen = reinterpret_cast<hwy::ChosenTarget& (*)()>(chosen);
    h.supported = reinterpret_cast<std::int64_t (*)()>(supported);
    return h;
  }();
  return highway;
}

}  // namespace

namespace hwy {

ChosenTarget& GetChosenTarget() {
  if (const THighway& h = Highway(); h.chosen) return h.chosen();
  static ChosenTarget baseline;
  return baseline;
}

std::int64_t SupportedTargets() {
  if (const THighway& h = Highway(); h.supported) return h.supported();
  return HWY_STATIC_TARGET;
}

}  // namespace hwy
