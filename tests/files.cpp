#include "files.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

#include <gtest/gtest.h>

bool readable_within(int fd, std::chrono::milliseconds timeout)
{
	if (fd < 0 || fd >= FD_SETSIZE)
		return false;
	fd_set in;
	FD_ZERO(&in);
	FD_SET(fd, &in);
	struct timeval t = {static_cast<time_t>(timeout.count() / 1000),
			    static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
	return select(fd + 1, &in, nullptr, nullptr, &t) > 0;
}

int open_full_device()
{
	int fd = open("/dev/full", O_WRONLY);
	if (fd < 0 && errno != ENOENT)
		ADD_FAILURE() << "/dev/full: " << std::strerror(errno);
	return fd;
}

std::string contents(int fd)
{
	std::string s;
	char buf[4096];
	off_t at = 0;
	for (;;) {
		ssize_t n = pread(fd, buf, sizeof buf, at);
		if (n <= 0)
			return s;
		s.append(buf, static_cast<std::size_t>(n));
		at += n;
	}
}

std::string contents(const std::string &path)
{
	int fd = open(path.c_str(), O_RDONLY);
	if (fd < 0) {
		ADD_FAILURE() << path << ": " << std::strerror(errno);
		return "";
	}
	std::string s = contents(fd);
	close(fd);
	return s;
}
