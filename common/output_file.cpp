#include "output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console.h"
#include "descriptors.h"
#include "file_names.h"

namespace {

[[noreturn]] void OUTPUT_FAILED(const OutputFile& file, const char* what, int err) {
  std::string report = "cannot ";
  report += what;
  report += " output file \"" + file.Name + "\": " + std::strerror(err);
  ABNORMAL_END(report);
}

bool IS_REGULAR_FILE(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

void FLUSH_OUTPUT(OutputFile& file) {
  const int err = WRITE_ALL(file.fd, file.Buffer.data(), file.Buffer.size());
  if (err != 0) OUTPUT_FAILED(file, "write", err);
  file.Checksum = FILE_CHECKSUM(file.Checksum, file.Buffer.data(), file.Buffer.size());
  file.nWritten += static_cast<long long>(file.Buffer.size());
  file.Buffer.clear();
  if (!file.bCut) {
    // The old contents after the first line go once that line is written. A device
    // such as /dev/null has no contents to cut.
    if (::ftruncate(file.fd, file.nWritten) != 0 && !(errno == EINVAL && !IS_REGULAR_FILE(file.fd))) {
      OUTPUT_FAILED(file, "write", errno);
    }
    file.bCut = true;
  }
}

constexpr size_t OUTPUT_BUFFER_SIZE = 1 << 16;

// The output files now open; the programs keep one open at a time.
constexpr int MAX_OPEN_OUTPUTS = 4;
OutputFile* gOpenOutputs[MAX_OPEN_OUTPUTS] = {};

void NOTE_OPEN(OutputFile* file, bool bOpen) {
  for (OutputFile*& slot : gOpenOutputs) {
    if (bOpen ? slot == nullptr : slot == file) {
      slot = bOpen ? file : nullptr;
      return;
    }
  }
}

// The temporary files not yet renamed over their names, and the names they replace. The
// names live in storage of their own, so that a signal's handler can remove the files.
constexpr int MAX_TEMPORARIES = 8;
struct Temporary {
  char* Name = nullptr;    // nullptr: the entry is free
  std::string Target;
};
Temporary gTemporaries[MAX_TEMPORARIES];

int NOTE_TEMPORARY(const std::string& name, const std::string& target) {
  for (int i = 0; i < MAX_TEMPORARIES; ++i) {
    if (gTemporaries[i].Name == nullptr) {
      gTemporaries[i].Target = target;
      gTemporaries[i].Name = ::strdup(name.c_str());
      return i;
    }
  }
  ABNORMAL_END("too many output files at once");
}

void FORGET_TEMPORARY(int i, bool bRemove) {
  char* name = gTemporaries[i].Name;
  gTemporaries[i].Name = nullptr;
  if (bRemove) ::unlink(name);
  std::free(name);
}

// The temporary file's name: a dot, the target's own name and six random characters, in
// the target's folder (a rename does not cross file systems).
std::string TEMPORARY_PATTERN(const std::string& target) {
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  return folder + "." + base + ".XXXXXX";
}

// The name with its symbolic links followed, as opening it would follow them; a link to
// a file not there yet gives the name that file will have.
std::string FOLLOW_LINKS(const std::string& name) {
  std::string path = name;
  for (int nLinks = 0; nLinks < 40; ++nLinks) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n < 0 || static_cast<size_t>(n) >= link.size()) return path;
    link.resize(static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    path = link[0] == '/' || slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
  }
  return path;
}

mode_t CREATION_MODE() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

int gFolderFd = -1;
std::string gRunFolder = ".";
bool gbLockFailNoted = false;
bool gbStaleRemoved = false;

// The run's input files, by device and inode.
struct InputFile {
  dev_t iDevice;
  ino_t iInode;
  std::string Name;
};
std::vector<InputFile> gInputs;

// Whether name is a temporary file of one of the outputs: a dot, the output's name, a
// dot and mkstemp's six letters or digits.
bool IS_TEMPORARY_OF(const char* name, bool (*isOutput)(std::string_view)) {
  const std::string_view n(name);
  if (n.size() < 9 || n[0] != '.' || n[n.size() - 7] != '.') return false;
  for (size_t i = n.size() - 6; i < n.size(); ++i) {
    const char c = n[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return isOutput(n.substr(1, n.size() - 8));
}

bool IS_FOLDER_OUTPUT(std::string_view base) {
  for (const char* output : {GRID_FILE_NAME, STRETCH_TABLE_FILE_NAME, PAIR_STAMP_FILE_NAME, SKELETON_FILE_NAME,
                             REPORT_FILE_NAME, LEVELS_FILE_NAME, MODEL_FILE_NAME}) {
    if (base == output) return true;
  }
  return false;
}

// A curve file's name: ten digits and ".dat".
bool IS_CURVE_OUTPUT(std::string_view base) {
  if (base.size() != 14 || base.substr(10) != ".dat") return false;
  for (size_t i = 0; i < 10; ++i) {
    if (base[i] < '0' || base[i] > '9') return false;
  }
  return true;
}

void REMOVE_STALE_TEMPORARIES(const std::string& Folder, bool (*isOutput)(std::string_view)) {
  DIR* dir = ::opendir(Folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    if (IS_TEMPORARY_OF(entry->d_name, isOutput)) (void)::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

// Opens the file by its name for writing over its old contents; 0 or the errno.
int OPEN_IN_PLACE(OutputFile& file) {
  file.bCut = file.bEmptyAtOpen;
  file.fd = OPEN_WITHOUT_BLOCKING(file.Name.c_str(), O_WRONLY | O_CREAT | (file.bEmptyAtOpen ? O_TRUNC : 0), 0666);
  if (file.fd < 0) return errno;
  NOTE_OPEN(&file, true);
  return 0;
}

}  // namespace

uint64_t FILE_CHECKSUM(uint64_t sum, const char* data, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    sum ^= static_cast<unsigned char>(data[i]);
    sum *= 1099511628211ULL;
  }
  return sum;
}

void SET_RUN_FOLDER(const std::string& Folder) { gRunFolder = Folder.empty() ? std::string(".") : Folder; }

void LOCK_WORKING_FOLDER(bool bExclusive) {
  // A run that cannot lock its folder says so once: other runs there are not kept apart.
  const auto NOTE_NOT_LOCKED = [](int err) {
    if (gbLockFailNoted) return;
    gbLockFailNoted = true;
    WRITE_NOTE("the folder \"" + gRunFolder + "\" cannot be locked (" + std::strerror(err) +
               "): another run there is not kept apart from this one");
  };
  if (gFolderFd < 0) gFolderFd = ::open(gRunFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (gFolderFd < 0) return NOTE_NOT_LOCKED(errno);
  const int kind = bExclusive ? LOCK_EX : LOCK_SH;
  if (::flock(gFolderFd, kind | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return NOTE_NOT_LOCKED(errno);
    WRITE_NOTE("another run is replacing files in this folder; waiting until it has finished");
    while (::flock(gFolderFd, kind) != 0) {
      if (errno != EINTR) return NOTE_NOT_LOCKED(errno);
    }
  }
  if (bExclusive && !gbStaleRemoved) {
    gbStaleRemoved = true;
    REMOVE_STALE_TEMPORARIES(gRunFolder, IS_FOLDER_OUTPUT);
    REMOVE_STALE_TEMPORARIES(gRunFolder + "/" + CURVE_DIRECTORY_NAME, IS_CURVE_OUTPUT);
  }
}

void CHECK_NOT_AN_INPUT(const std::string& name) {
  struct stat st;
  if (::stat(name.c_str(), &st) != 0) return;
  struct stat in;
  for (const InputFile& input : gInputs) {
    // The input's name must still lead to the file read: an input replaced since then
    // may have left its inode number to a new file.
    if (st.st_dev == input.iDevice && st.st_ino == input.iInode && ::stat(input.Name.c_str(), &in) == 0 &&
        in.st_dev == st.st_dev && in.st_ino == st.st_ino) {
      ABNORMAL_END("output file \"" + name + "\" leads to the input file \"" + input.Name +
                   "\": it is not written, and the input is kept as it was");
    }
  }
}

void NOTE_INPUT_FILE(int fd, const std::string& Name) {
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) gInputs.push_back(InputFile{st.st_dev, st.st_ino, Name});
}

void UNLOCK_WORKING_FOLDER() {
  if (gFolderFd < 0) return;
  ::close(gFolderFd);
  gFolderFd = -1;
}

OutputFile::~OutputFile() {
  if (fd < 0) return;
  NOTE_OPEN(this, false);
  ::close(fd);
  if (iTemporary >= 0) FORGET_TEMPORARY(iTemporary, true);
}

namespace {

// Opens the output; 0, or the errno of the failure.
int OPEN_OUTPUT_FILE(OutputFile& file, const std::string& name, bool bEmptyAtOpen, OutputGroup* group) {
  file.Name = name;
  file.Buffer.clear();
  file.nWritten = 0;
  file.Checksum = FILE_CHECKSUM_START;
  file.bEmptyAtOpen = bEmptyAtOpen;
  file.pGroup = group;
  file.iTemporary = -1;
  LOCK_WORKING_FOLDER(true);
  file.Target = FOLLOW_LINKS(name);
  struct stat st;
  file.bTargetExists = ::stat(file.Target.c_str(), &st) == 0;
  if (!file.bTargetExists && errno != ENOENT) return errno;
  if (file.bTargetExists && S_ISDIR(st.st_mode)) return EISDIR;
  if (file.bTargetExists) CHECK_NOT_AN_INPUT(name);
  // A device or a named pipe has no contents to replace. A named pipe in place of the
  // file fails at once when nothing reads it.
  if (file.bTargetExists && !S_ISREG(st.st_mode)) return OPEN_IN_PLACE(file);
  // A file this run may not write stays as it is.
  if (file.bTargetExists && ::access(file.Target.c_str(), W_OK) != 0) return errno;
  std::string temporary = TEMPORARY_PATTERN(file.Target);
  file.fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (file.fd < 0 && file.bTargetExists && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    // A file that may be written in a folder that takes no new file: it is written in
    // place, as the only way left.
    WRITE_NOTE("\"" + name + "\" is written in place: its folder takes no new file, so a reader may see it half written");
    if (group != nullptr) file.bEmptyAtOpen = true;
    return OPEN_IN_PLACE(file);
  }
  if (file.fd < 0) return errno;
  file.iTemporary = NOTE_TEMPORARY(temporary, file.Target);
  // The group's files replace their names in the order they were opened.
  if (group != nullptr && group->nFiles < OutputGroup::MAX_FILES) group->iTemporary[group->nFiles++] = file.iTemporary;
  // The new file takes the old one's permissions, or those a new file gets.
  (void)::fchmod(file.fd, file.bTargetExists ? (st.st_mode & 07777) : CREATION_MODE());
  file.bCut = true;
  NOTE_OPEN(&file, true);
  return 0;
}

}  // namespace

void OPEN_OUTPUT(OutputFile& file, const std::string& name, bool bEmptyAtOpen, OutputGroup* group) {
  const int err = OPEN_OUTPUT_FILE(file, name, bEmptyAtOpen, group);
  if (err != 0) OUTPUT_FAILED(file, "open", err);
}

bool TRY_OPEN_OUTPUT(OutputFile& file, const std::string& name, bool bEmptyAtOpen, OutputGroup* group) {
  return OPEN_OUTPUT_FILE(file, name, bEmptyAtOpen, group) == 0;
}

void FLUSH_OPEN_OUTPUTS() {
  for (OutputFile* file : gOpenOutputs) {
    if (file != nullptr && file->fd >= 0) CLOSE_OUTPUT(*file);
  }
}

void WRITE_TEXT_LINE(OutputFile& file, std::string_view text) {
  file.Buffer.append(text.data(), text.size());
  file.Buffer += "\r\n";
  if (!file.bCut || file.Buffer.size() >= OUTPUT_BUFFER_SIZE) FLUSH_OUTPUT(file);
}

void CLOSE_OUTPUT(OutputFile& file) {
  if (file.fd < 0) return;
  if (!file.Buffer.empty()) FLUSH_OUTPUT(file);
  NOTE_OPEN(&file, false);
  const int fd = file.fd;
  file.fd = -1;
  if (::close(fd) != 0 && errno != EINTR) OUTPUT_FAILED(file, "write", errno);
  const int i = file.iTemporary;
  if (i < 0) return;
  file.iTemporary = -1;
  OutputGroup* group = file.pGroup;
  int iMember = -1;
  for (int k = 0; group != nullptr && k < group->nFiles; ++k) {
    if (group->iTemporary[k] == i) iMember = k;
  }
  if (file.nWritten == 0 && !file.bEmptyAtOpen && file.bTargetExists) {
    // No line: the old contents stay.
    FORGET_TEMPORARY(i, true);
    if (iMember >= 0) group->iTemporary[iMember] = -1;
  } else if (iMember >= 0) {
    // Renamed by REPLACE_GROUP.
  } else {
    if (::rename(gTemporaries[i].Name, gTemporaries[i].Target.c_str()) != 0) OUTPUT_FAILED(file, "write", errno);
    FORGET_TEMPORARY(i, false);
  }
}

void REPLACE_GROUP(OutputGroup& group) {
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  int err = 0;
  for (int k = 0; k < group.nFiles; ++k) {
    const int i = group.iTemporary[k];
    if (i < 0) continue;
    if (err == 0 && ::rename(gTemporaries[i].Name, gTemporaries[i].Target.c_str()) != 0) err = errno;
    if (err == 0) FORGET_TEMPORARY(i, false);
  }
  group.nFiles = 0;
  sigprocmask(SIG_SETMASK, &old, nullptr);
  if (err != 0) {
    std::string report = "cannot replace the output files: ";
    report += std::strerror(err);
    ABNORMAL_END(report);
  }
}

void DISCARD_UNFINISHED_OUTPUTS() {
  for (Temporary& t : gTemporaries) {
    if (t.Name != nullptr) ::unlink(t.Name);
  }
}
