#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console.h"
#include "descriptors.h"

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

}  // namespace

OutputFile::~OutputFile() {
  if (fd < 0) return;
  NOTE_OPEN(this, false);
  ::close(fd);
}

void OPEN_OUTPUT(OutputFile& file, const std::string& name, bool bEmptyAtOpen) {
  file.Name = name;
  file.Buffer.clear();
  file.nWritten = 0;
  file.bCut = bEmptyAtOpen;
  // A named pipe in place of the file fails at once when nothing reads it.
  file.fd = OPEN_WITHOUT_BLOCKING(name.c_str(), O_WRONLY | O_CREAT | (bEmptyAtOpen ? O_TRUNC : 0), 0666);
  if (file.fd < 0) OUTPUT_FAILED(file, "open", errno);
  NOTE_OPEN(&file, true);
}

void FLUSH_OPEN_OUTPUTS() {
  for (OutputFile* file : gOpenOutputs) {
    if (file != nullptr && file->fd >= 0 && !file->Buffer.empty()) FLUSH_OUTPUT(*file);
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
}
