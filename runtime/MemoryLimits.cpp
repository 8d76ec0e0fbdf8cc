#include "runtime/MemoryLimits.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace quarnel {

namespace {

constexpr long double kUnknown = 1e30L;

// The first number of a small file; false for "max", a missing file or text
// that is not a number.
bool ReadNumber(const std::string& path, long double& value) {
  std::ifstream in(path);
  std::string text;
  if (!(in >> text) || text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  value = std::strtold(text.c_str(), nullptr);
  return true;
}

// A value of /proc/meminfo or /proc/self/status in bytes ("Key: N kB").
bool ReadKiBField(const char* path, const char* key, long double& bytes) {
  std::ifstream in(path);
  std::string line;
  const std::string prefix = std::string(key) + ":";
  while (std::getline(in, line)) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    std::istringstream fields(line.substr(prefix.size()));
    long double kib = -1;
    if (fields >> kib && kib >= 0) {
      bytes = kib * 1024;
      return true;
    }
    return false;
  }
  return false;
}

// The folders from the cgroup's own up to the root of the hierarchy. Inside
// a container the path named may not exist (its own cgroup is mounted as the
// root); the root, always among them, is then the container's.
std::vector<std::string> CgroupFolders(const std::string& base, std::string path) {
  std::vector<std::string> folders;
  while (!path.empty() && path.back() == '/') path.pop_back();
  for (;;) {
    folders.push_back(base + path);
    if (path.empty()) break;
    path.erase(path.rfind('/'));
  }
  return folders;
}

void Tighten(TCgroupMemory& memory, const std::vector<std::string>& folders, const char* limitFile,
             const char* usageFile) {
  for (const std::string& folder : folders) {
    long double limit = 0;
    // v1 reports "no limit" as a huge number, rounded to pages.
    if (!ReadNumber(folder + "/" + limitFile, limit) || limit >= 9.0e18L) continue;
    long double usage = 0;
    if (!ReadNumber(folder + "/" + usageFile, usage)) usage = 0;
    const long double room = std::max(0.0L, limit - usage);
    if (memory.Limit < 0 || limit < memory.Limit) memory.Limit = limit;
    if (memory.Room < 0 || room < memory.Room) memory.Room = room;
  }
}

// The address-space limit and the size of the address space now; the limit
// is negative where there is none.
void AddressSpace(long double& limit, long double& size) {
  limit = -1;
  size = 0;
  rlimit rl{};
  if (getrlimit(RLIMIT_AS, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return;
  limit = static_cast<long double>(rl.rlim_cur);
  if (!ReadKiBField("/proc/self/status", "VmSize", size)) size = 0;
}

}  // namespace

TCgroupMemory CgroupMemory(const std::string& selfCgroup, const std::string& root) {
  TCgroupMemory memory;
  std::ifstream in(selfCgroup);
  std::string line;
  while (std::getline(in, line)) {
    // "hierarchy-id:controllers:path"; v2 has id 0 and no controllers.
    const std::size_t first = line.find(':'), second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    if (line.compare(0, first, "0") == 0 && controllers.empty()) {
      Tighten(memory, CgroupFolders(root, path), "memory.max", "memory.current");
      continue;
    }
    std::istringstream names(controllers);
    std::string name;
    while (std::getline(names, name, ','))
      if (name == "memory")
        Tighten(memory, CgroupFolders(root + "/memory", path), "memory.limit_in_bytes", "memory.usage_in_bytes");
  }
  return memory;
}

long double MemoryCeilingBytes() {
  long double ceiling = kUnknown;
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages > 0 && pageSize > 0) ceiling = static_cast<long double>(pages) * static_cast<long double>(pageSize);
  const TCgroupMemory cgroup = CgroupMemory("/proc/self/cgroup", "/sys/fs/cgroup");
  if (cgroup.Limit >= 0) ceiling = std::min(ceiling, cgroup.Limit);
  long double limit = 0, size = 0;
  AddressSpace(limit, size);
  if (limit >= 0) ceiling = std::min(ceiling, limit);
  return ceiling;
}

long double MemoryRoomBytes(long double reserve) {
  long double room = kUnknown;
  long double available = 0;
  if (ReadKiBField("/proc/meminfo", "MemAvailable", available)) room = available;
  const TCgroupMemory cgroup = CgroupMemory("/proc/self/cgroup", "/sys/fs/cgroup");
  if (cgroup.Room >= 0) room = std::min(room, cgroup.Room);
  long double limit = 0, size = 0;
  AddressSpace(limit, size);
  if (limit >= 0) room = std::min(room, std::max(0.0L, limit - size) + reserve);
  return room;
}

}  // namespace quarnel
