#include "descriptors.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

bool WAIT_UNTIL_READY(int fd, short events) {
  pollfd p{fd, events, 0};
  for (;;) {
    if (::poll(&p, 1, -1) >= 0) return true;
    if (errno != EINTR) return false;
  }
}

int WRITE_ALL(int fd, const char* data, size_t n) {
  while (n > 0) {
    const ssize_t k = ::write(fd, data, n);
    if (k < 0) {
      if (errno == EINTR) continue;
      // A stream left non-blocking by whoever started the program is full for now.
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && WAIT_UNTIL_READY(fd, POLLOUT)) continue;
      return errno;
    }
    // A write of a non-empty buffer that writes nothing makes no progress.
    if (k == 0) return EIO;
    data += k;
    n -= static_cast<size_t>(k);
  }
  return 0;
}

int OPEN_WITHOUT_BLOCKING(const char* name, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(name, flags | O_CLOEXEC | O_NONBLOCK, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}
