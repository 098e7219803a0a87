// The memory a process may use: the least of physical memory and the memory limits of
// its control group, read from a cgroup tree laid out as the system mounts it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "storage.h"

namespace {

constexpr uint64_t GiB = uint64_t{1} << 30;

// A scratch cgroup tree; Put writes one limit file.
struct CgroupTree {
  std::string Root;
  CgroupTree() {
    char tmpl[] = "/tmp/storage_test_XXXXXX";
    Root = ::mkdtemp(tmpl);
  }
  ~CgroupTree() { std::filesystem::remove_all(Root); }
  void Put(const std::string& path, const std::string& text) const {
    std::filesystem::create_directories(std::filesystem::path(Root + path).parent_path());
    std::ofstream(Root + path) << text << "\n";
  }
};

}  // namespace

TEST(MemoryLimit, LeastOfPhysicalMemoryAndTheControlGroups) {
  CgroupTree t;
  // cgroup v2: a limit on a parent of the process's group counts; "max" is none.
  t.Put("/memory.max", "max");
  t.Put("/user.slice/memory.max", "536870912");
  t.Put("/user.slice/run/memory.max", "max");
  // cgroup v1: the memory controller's tree; the root's huge figure is no limit.
  t.Put("/memory/memory.limit_in_bytes", "9223372036854771712");
  t.Put("/memory/docker/abc/memory.limit_in_bytes", "1073741824");
  // A group whose folder is not mounted (a container's view): the mount's root counts.
  t.Put("/other/memory/memory.limit_in_bytes", "268435456");
  struct Case {
    const char* SelfCgroup;
    const char* Root;
    uint64_t nLimit;
    bool bLimited;
  } cases[] = {
      {"0::/user.slice/run\n", "", 512u << 20, true},
      {"4:memory:/docker/abc\n0::/\n", "", GiB, true},
      {"4:cpu,memory:/docker/abc\n", "", GiB, true},
      {"4:memory:/process_api/x\n", "/other", 256u << 20, true},
      {"4:cpu:/docker/abc\n0::/\n", "", 24 * GiB, false},
      {"", "", 24 * GiB, false},
  };
  for (const Case& c : cases) {
    bool bLimited = !c.bLimited;
    EXPECT_EQ(MEMORY_LIMIT(c.SelfCgroup, t.Root + c.Root, 24 * GiB, bLimited), c.nLimit) << c.SelfCgroup;
    EXPECT_EQ(bLimited, c.bLimited) << c.SelfCgroup;
  }
  // Physical memory below every limit is the least.
  bool bLimited = true;
  EXPECT_EQ(MEMORY_LIMIT("0::/user.slice/run\n", t.Root, 256u << 20, bLimited), 256u << 20);
  EXPECT_FALSE(bLimited);
}

// Two runs in one group: what the group already uses (without the cache it drops first)
// is not left to either, at whatever level of the path the limit sits.
TEST(MemoryGroupLeft, CountsWhatTheGroupUses) {
  CgroupTree t;
  t.Put("/memory.max", "max");
  t.Put("/jobs/memory.max", "104857600");         // 100 MiB
  t.Put("/jobs/memory.current", "73400320");      // 70 MiB in use
  t.Put("/jobs/memory.stat", "anon 1\ninactive_file 10485760\nactive_file 5\n");  // 10 MiB droppable
  t.Put("/jobs/run/memory.max", "max");
  t.Put("/jobs/run/memory.current", "60000000");
  t.Put("/memory/docker/abc/memory.limit_in_bytes", "1073741824");
  t.Put("/memory/docker/abc/memory.usage_in_bytes", "1073741824");  // full: nothing left
  t.Put("/memory/docker/abc/memory.stat", "cache 1\ntotal_inactive_file 0\n");
  struct Case {
    const char* SelfCgroup;
    uint64_t nLeft;
    uint64_t nLimit;
  } cases[] = {
      {"0::/jobs/run\n", 40u << 20, 100u << 20},
      {"0::/jobs\n", 40u << 20, 100u << 20},
      {"4:memory:/docker/abc\n0::/jobs/run\n", 0, GiB},
      {"0::/\n", UINT64_MAX, UINT64_MAX},
      {"", UINT64_MAX, UINT64_MAX},
  };
  for (const Case& c : cases) {
    uint64_t nLimit = 0;
    EXPECT_EQ(MEMORY_GROUP_LEFT(c.SelfCgroup, t.Root, nLimit), c.nLeft) << c.SelfCgroup;
    EXPECT_EQ(nLimit, c.nLimit) << c.SelfCgroup;
  }
}
