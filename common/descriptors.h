// The two system-call loops that every file and stream of the three programs goes
// through.
#pragma once

#include <sys/types.h>

#include <cstddef>

// Waits until fd is ready for the events (POLLIN, POLLOUT): a stream that another
// program left non-blocking answers EAGAIN until then. False when the wait fails.
bool WAIT_UNTIL_READY(int fd, short events);

// Writes all n bytes to fd, going on after interrupted and partial writes and waiting
// while a non-blocking stream is full. Returns 0, or the errno of the write that failed.
int WRITE_ALL(int fd, const char* data, size_t n);

// Opens name with the given flags (O_CLOEXEC added) without blocking in the open itself,
// so that a named pipe with nothing at its other end cannot hang the program there; the
// descriptor returned blocks as usual. Returns -1 with errno set when it cannot be opened.
int OPEN_WITHOUT_BLOCKING(const char* name, int flags, mode_t mode = 0);
