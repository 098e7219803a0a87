#include "storage.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <string>

#include "console.h"

namespace {

const char* gPurpose = "";

}  // namespace

StoragePurpose::StoragePurpose(const char* what) : Previous(gPurpose) { gPurpose = what; }
StoragePurpose::~StoragePurpose() { gPurpose = Previous; }
const char* STORAGE_PURPOSE() { return gPurpose; }

namespace {

// The number in a limit file; "max" or a missing file is no limit.
uint64_t LIMIT_IN(const std::string& path) {
  std::ifstream in(path);
  std::string text;
  if (!(in >> text) || text == "max") return UINT64_MAX;
  uint64_t n = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
  return r.ec == std::errc() ? n : UINT64_MAX;
}

// The least limit in the file of that name in folder and in each folder above it, up to
// and including root.
uint64_t LEAST_LIMIT_UP(const std::string& root, std::string path, const char* file) {
  uint64_t n = UINT64_MAX;
  for (;;) {
    n = std::min(n, LIMIT_IN(root + path + "/" + file));
    if (path.empty() || path == "/") return n;
    const size_t slash = path.rfind('/');
    path = slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
  }
}

uint64_t PHYSICAL_MEMORY() {
  const long nPages = ::sysconf(_SC_PHYS_PAGES);
  const long nPageSize = ::sysconf(_SC_PAGESIZE);
  if (nPages <= 0 || nPageSize <= 0) return UINT64_MAX;
  return static_cast<uint64_t>(nPages) * static_cast<uint64_t>(nPageSize);
}

// The resident memory of this process.
uint64_t RESIDENT_MEMORY() {
  std::ifstream in("/proc/self/statm");
  uint64_t nSize = 0, nResident = 0;
  if (!(in >> nSize >> nResident)) return 0;
  return nResident * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

// The mapped size of this process.
uint64_t MAPPED_MEMORY() {
  std::ifstream in("/proc/self/statm");
  uint64_t nSize = 0;
  if (!(in >> nSize)) return 0;
  return nSize * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace

namespace {

// The memory groups that SelfCgroup names, each as the folder of its tree (the mount
// and the group's path) and its limit and use files; visit returns nothing.
template <class Visit>
void FOR_EACH_MEMORY_GROUP(std::string_view SelfCgroup, const std::string& CgroupRoot, Visit visit) {
  // Lines "id:controllers:path": "0::path" is the v2 group, a v1 line lists "memory". In
  // a container the group's path may name a folder that is not mounted, and its limit is
  // then at the root of the mount.
  size_t start = 0;
  while (start < SelfCgroup.size()) {
    size_t end = SelfCgroup.find('\n', start);
    if (end == std::string_view::npos) end = SelfCgroup.size();
    const std::string_view line = SelfCgroup.substr(start, end - start);
    start = end + 1;
    const size_t c1 = line.find(':');
    const size_t c2 = c1 == std::string_view::npos ? c1 : line.find(':', c1 + 1);
    if (c2 == std::string_view::npos) continue;
    const std::string_view controllers = line.substr(c1 + 1, c2 - c1 - 1);
    const std::string path(line.substr(c2 + 1));
    if (line.substr(0, c1) == "0" && controllers.empty()) {
      for (const char* mount : {"", "/unified"}) visit(CgroupRoot + mount, path, "memory.max", "memory.current");
    } else if (("," + std::string(controllers) + ",").find(",memory,") != std::string::npos) {
      visit(CgroupRoot + "/memory", path, "memory.limit_in_bytes", "memory.usage_in_bytes");
    }
  }
}

// The folder above path ("" above a top folder); false at the root.
bool FOLDER_UP(std::string& path) {
  if (path.empty() || path == "/") return false;
  const size_t slash = path.rfind('/');
  path = slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
  return true;
}

// The file cache of a group that the system drops before it runs short: its
// inactive_file (memory.stat, v1 total_inactive_file too).
uint64_t DROPPABLE_CACHE(const std::string& folder) {
  std::ifstream in(folder + "/memory.stat");
  std::string key;
  uint64_t n = 0;
  while (in >> key >> n) {
    if (key == "inactive_file" || key == "total_inactive_file") return n;
  }
  return 0;
}

}  // namespace

uint64_t MEMORY_LIMIT(std::string_view SelfCgroup, const std::string& CgroupRoot, uint64_t nPhysical, bool& bLimited) {
  uint64_t nLimit = UINT64_MAX;
  FOR_EACH_MEMORY_GROUP(SelfCgroup, CgroupRoot,
                        [&](const std::string& root, const std::string& path, const char* limitFile, const char*) {
                          nLimit = std::min(nLimit, LEAST_LIMIT_UP(root, path, limitFile));
                        });
  bLimited = nLimit < nPhysical;
  return std::min(nLimit, nPhysical);
}

uint64_t MEMORY_GROUP_LEFT(std::string_view SelfCgroup, const std::string& CgroupRoot, uint64_t& nLimit) {
  uint64_t nLeft = UINT64_MAX;
  nLimit = UINT64_MAX;
  FOR_EACH_MEMORY_GROUP(SelfCgroup, CgroupRoot, [&](const std::string& root, std::string path, const char* limitFile,
                                                    const char* useFile) {
    do {
      const std::string folder = root + path;
      const uint64_t nGroupLimit = LIMIT_IN(folder + "/" + limitFile);
      if (nGroupLimit == UINT64_MAX) continue;
      // A use that cannot be read counts as none: the limit alone still holds.
      uint64_t nUse = LIMIT_IN(folder + "/" + useFile);
      if (nUse == UINT64_MAX) nUse = 0;
      const uint64_t nCache = DROPPABLE_CACHE(folder);
      nUse = nUse > nCache ? nUse - nCache : 0;
      const uint64_t nGroupLeft = nGroupLimit > nUse ? nGroupLimit - nUse : 0;
      if (nGroupLeft < nLeft) {
        nLeft = nGroupLeft;
        nLimit = nGroupLimit;
      }
    } while (FOLDER_UP(path));
  });
  return nLeft;
}

void CHECK_STORAGE(uint64_t nBytes, std::string_view what) {
  static const std::string SelfCgroup = [] {
    std::ifstream in("/proc/self/cgroup");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }();
  // What the machine leaves this process, and what its control groups leave: their use
  // counts every process in them, this one included, so two large runs in one group do
  // not each count on the whole limit.
  const uint64_t nPhysical = PHYSICAL_MEMORY();
  const uint64_t nMachineLeft =
      nPhysical == UINT64_MAX ? UINT64_MAX : nPhysical - std::min(RESIDENT_MEMORY(), nPhysical);
  uint64_t nGroupLimit = UINT64_MAX;
  const uint64_t nGroupLeft = MEMORY_GROUP_LEFT(SelfCgroup, "/sys/fs/cgroup", nGroupLimit);
  // An address-space limit (ulimit -v) counts the process's whole mapped size.
  uint64_t nSpace = UINT64_MAX, nSpaceLeft = UINT64_MAX;
  struct rlimit rl;
  if (::getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) {
    nSpace = static_cast<uint64_t>(rl.rlim_cur);
    const uint64_t nMapped = MAPPED_MEMORY();
    nSpaceLeft = nSpace > nMapped ? nSpace - nMapped : 0;
  }
  const uint64_t nLeft = std::min({nGroupLeft, nMachineLeft, nSpaceLeft});
  if (nLeft == UINT64_MAX || nBytes <= nLeft) return;
  const uint64_t nMiB = 1 << 20;
  std::string report = "memory cannot be obtained for ";
  report.append(what.data(), what.size());
  report += ": it needs " + std::to_string(nBytes / nMiB) + " MiB, more than the " + std::to_string(nLeft / nMiB) +
            " MiB left of ";
  if (nLeft == nSpaceLeft) {
    report += "the " + std::to_string(nSpace / nMiB) + " MiB of address space its limit allows";
  } else if (nLeft == nGroupLeft) {
    report += "the " + std::to_string(nGroupLimit / nMiB) + " MiB its control group allows";
  } else {
    report += "the machine's " + std::to_string(nPhysical / nMiB) + " MiB";
  }
  ABNORMAL_END(report);
}
