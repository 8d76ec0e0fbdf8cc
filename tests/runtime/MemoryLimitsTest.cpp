#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "runtime/MemoryLimits.h"

using namespace quarnel;

namespace {

namespace fs = std::filesystem;

// A cgroup file system in a temporary folder: files given by their path
// below the root, and the text of /proc/self/cgroup.
class TFakeCgroups {
 public:
  TFakeCgroups(const std::string& selfCgroup, const std::vector<std::pair<std::string, std::string>>& files) {
    root_ = fs::temp_directory_path() / ("quarnel-cgroup-" + std::to_string(getpid()) + "-" + std::to_string(++count_));
    fs::remove_all(root_);
    fs::create_directories(root_ / "sys");
    for (const auto& [path, text] : files) {
      const fs::path file = root_ / "sys" / path;
      fs::create_directories(file.parent_path());
      std::ofstream(file) << text;
    }
    std::ofstream(root_ / "self") << selfCgroup;
  }
  ~TFakeCgroups() { fs::remove_all(root_); }
  TCgroupMemory Read() const { return CgroupMemory((root_ / "self").string(), (root_ / "sys").string()); }

 private:
  fs::path root_;
  static inline int count_ = 0;
};

TEST(CgroupMemory, TightestLimitOverTheCgroupAndItsParents) {
  struct TCase {
    const char* Name;
    std::string Self;
    std::vector<std::pair<std::string, std::string>> Files;
    long double Limit, Room;
  };
  const std::vector<TCase> cases = {
      {"v2, own limit",
       "0::/app/run\n",
       {{"app/run/memory.max", "1000000\n"}, {"app/run/memory.current", "250000\n"}},
       1000000,
       750000},
      {"v2, the parent's limit is tighter",
       "0::/app/run\n",
       {{"app/run/memory.max", "max\n"},
        {"app/run/memory.current", "100\n"},
        {"app/memory.max", "5000\n"},
        {"app/memory.current", "4000\n"}},
       5000,
       1000},
      {"v2, no limit anywhere", "0::/app\n", {{"app/memory.max", "max\n"}, {"app/memory.current", "7\n"}}, -1, -1},
      {"v2, usage over the limit leaves no room",
       "0::/a\n",
       {{"a/memory.max", "100\n"}, {"a/memory.current", "150\n"}},
       100,
       0},
      // Inside a container the named path is not there; its own cgroup is
      // the root.
      {"v2, container", "0::/../outside\n", {{"memory.max", "8192\n"}, {"memory.current", "4096\n"}}, 8192, 4096},
      {"v1, memory controller",
       "12:cpu,cpuacct:/x\n11:memory:/job\n",
       {{"memory/job/memory.limit_in_bytes", "2000000\n"}, {"memory/job/memory.usage_in_bytes", "500000\n"}},
       2000000,
       1500000},
      {"v1, no limit",
       "11:memory:/job\n",
       {{"memory/job/memory.limit_in_bytes", "9223372036854771712\n"},
        {"memory/job/memory.usage_in_bytes", "500000\n"}},
       -1,
       -1},
      {"unreadable texts", "garbage\n0::/a\n", {{"a/memory.max", "lots\n"}, {"a/memory.current", "x\n"}}, -1, -1},
      {"no cgroup file", "", {}, -1, -1},
  };
  for (const TCase& c : cases) {
    const TCgroupMemory m = TFakeCgroups(c.Self, c.Files).Read();
    EXPECT_EQ(m.Limit, c.Limit) << c.Name;
    EXPECT_EQ(m.Room, c.Room) << c.Name;
  }
}

// Sets an address-space limit 64 MiB above what the process has now and
// checks that the room and the ceiling follow it; the exit code says how.
[[noreturn]] void CheckUnderAddressSpaceLimit() {
  std::ifstream status("/proc/self/status");
  std::string line;
  long double size = 0;
  while (std::getline(status, line))
    if (line.rfind("VmSize:", 0) == 0) size = std::stold(line.substr(7)) * 1024;
  const long double limit = size + 64.0L * 1024 * 1024;
  rlimit rl{};
  getrlimit(RLIMIT_AS, &rl);
  rl.rlim_cur = static_cast<rlim_t>(limit);
  if (setrlimit(RLIMIT_AS, &rl) != 0) std::_Exit(3);
  const long double room = MemoryRoomBytes(0);
  const long double ceiling = MemoryCeilingBytes();
  if (!(room <= 64.0L * 1024 * 1024 && room > 32.0L * 1024 * 1024)) std::_Exit(4);
  if (!(ceiling <= limit)) std::_Exit(5);
  // The reserve is added back to the room under the address-space limit.
  if (!(MemoryRoomBytes(1024.0L * 1024) > room)) std::_Exit(6);
  std::_Exit(0);
}

// The address-space limit of the process counts. Run in a child, as the
// limit cannot be raised again.
TEST(MemoryLimits, AddressSpaceLimitBoundsRoomAndCeiling) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "address-space limits do not work with the sanitizers";
#endif
  EXPECT_EXIT(CheckUnderAddressSpaceLimit(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
