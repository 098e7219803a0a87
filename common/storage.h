// Large storage is checked before it is taken, and a shortage is reported with what the
// storage was for.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Storage beyond what the process may still use is refused before any of it is taken:
// the system may promise it anyway and then end the process once the pages are touched
// (under a container's memory limit, with nothing on stderr). What is left is the least
// of the machine's physical memory less this process's resident memory, and of what its
// control groups leave (MEMORY_GROUP_LEFT): what other processes of the group hold is
// not left either; nor, under an address-space limit, what the process has mapped.
// Ends abnormally, naming what the storage is for, when nBytes exceed
// what is left.
void CHECK_STORAGE(uint64_t nBytes, std::string_view what);

// The memory a process may use, the least of nPhysical and the limits found for the
// control group that SelfCgroup (the text of /proc/self/cgroup) names, in the tree
// mounted at CgroupRoot (/sys/fs/cgroup), along its path up to the root. bLimited tells
// whether a control group's limit is the least.
uint64_t MEMORY_LIMIT(std::string_view SelfCgroup, const std::string& CgroupRoot, uint64_t nPhysical, bool& bLimited);

// What the control groups of a process leave it, along the group's path (SelfCgroup,
// CgroupRoot as for MEMORY_LIMIT) up to the root: the least of each limited group's
// limit less its use (v2 memory.max less memory.current, v1 memory.limit_in_bytes less
// memory.usage_in_bytes), the use counted without the file cache the system drops first
// (inactive_file of memory.stat). nLimit receives the limit of that group. UINT64_MAX
// when no group is limited.
uint64_t MEMORY_GROUP_LEFT(std::string_view SelfCgroup, const std::string& CgroupRoot, uint64_t& nLimit);

// What the storage being taken now is for, while a StoragePurpose lives: the report of
// an allocation that fails names it. what must outlive the scope (a literal).
struct StoragePurpose {
  explicit StoragePurpose(const char* what);
  ~StoragePurpose();
  StoragePurpose(const StoragePurpose&) = delete;
  StoragePurpose& operator=(const StoragePurpose&) = delete;
  const char* Previous;
};
// The purpose in force, or "" outside any StoragePurpose.
const char* STORAGE_PURPOSE();

// Sizes Array to nElements zeroed values, after CHECK_STORAGE; a shortage is the
// abnormal end naming what.
template <class T>
void TAKE_STORAGE(std::vector<T>& Array, uint64_t nElements, const char* what) {
  if (nElements > Array.max_size()) CHECK_STORAGE(UINT64_MAX, what);
  CHECK_STORAGE(nElements * sizeof(T), what);
  const StoragePurpose purpose(what);
  Array.assign(static_cast<size_t>(nElements), T());
}
