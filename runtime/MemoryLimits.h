// How much memory this process may take: the machine's, but also the limits
// a container (its cgroup's memory.max) or the shell (ulimit -v, RLIMIT_AS)
// set on it, so that a request past them is refused with a message instead
// of the program being killed or aborted.
#pragma once

#include <string>

namespace quarnel {

/// Bytes the process may hold in all: the least of the machine's physical
/// memory, its cgroup's limit and its address-space limit.
long double MemoryCeilingBytes();

/// Bytes the process may still take now while leaving `reserve` to the rest
/// of the system: the least of MemAvailable, the room left under the cgroup's
/// limit, and the room left under the address-space limit plus `reserve` (an
/// address-space limit concerns this process alone, so nothing within it is
/// kept for others). A large value where nothing can be read.
long double MemoryRoomBytes(long double reserve);

/// A cgroup's memory limit and the room left under it; -1 where there is none.
struct TCgroupMemory {
  long double Limit = -1;
  long double Room = -1;
};

/// The tightest limit over the cgroup named in the file selfCgroup (as
/// /proc/self/cgroup) and its parents, read below root (as /sys/fs/cgroup):
/// memory.max and memory.current (cgroup v2), else the memory controller's
/// memory.limit_in_bytes and memory.usage_in_bytes (v1). A container that
/// shows its own cgroup as the root of the file system is read there.
TCgroupMemory CgroupMemory(const std::string& selfCgroup, const std::string& root);

}  // namespace quarnel
