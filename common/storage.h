// Large storage is checked before it is taken, and a shortage is reported with what the
// storage was for.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Storage beyond what the process may still use is refused before any of it is taken:
// the system may promise it anyway and then end the process once the pages are touched
// (under a container's memory limit, with nothing on stderr). What the process may use
// is the least of the machine's physical memory and the limits of its control group
// (cgroup v2 memory.max, v1 memory.limit_in_bytes); what it already holds (its resident
// memory, every earlier large storage included) is not left. Ends abnormally, naming what
// the storage is for, when nBytes exceed what is left.
void CHECK_STORAGE(uint64_t nBytes, std::string_view what);

// The memory a process may use, the least of nPhysical and the limits found for the
// control group that SelfCgroup (the text of /proc/self/cgroup) names, in the tree
// mounted at CgroupRoot (/sys/fs/cgroup), along its path up to the root. bLimited tells
// whether a control group's limit is the least.
uint64_t MEMORY_LIMIT(std::string_view SelfCgroup, const std::string& CgroupRoot, uint64_t nPhysical, bool& bLimited);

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
