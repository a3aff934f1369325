#include "pending_stops.h"

#include <csignal>

#include <fcntl.h>
#include <sys/select.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "wait_decisions.h"

// A signalfd is readable while one of its signals is pending, and only a
// read of it takes one. Its number is moved above the standard streams, so
// that a stream closed at start never comes to name it.
int watch_for_pending(int sig)
{
	sigset_t just_this;
	sigemptyset(&just_this);
	sigaddset(&just_this, sig);
	int fd = signalfd(-1, &just_this, SFD_NONBLOCK | SFD_CLOEXEC);
	if (fd >= 0 && fd <= STDERR_FILENO) {
		int above = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
		close(fd);
		fd = above;
	}
	if (fd >= 0 && !fits_in_a_set(fd, FD_SETSIZE)) {
		close(fd);
		return -1;
	}
	return fd;
}
