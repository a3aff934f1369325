#include "pty.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "files.h"

Pty::Pty()
{
	master_ = posix_openpt(O_RDWR | O_NOCTTY);
	const char *name = nullptr;
	if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 ||
	    (name = ptsname(master_)) == nullptr || (slave_ = open(name, O_RDWR | O_NOCTTY)) < 0)
		ADD_FAILURE() << "pseudo-terminal: " << std::strerror(errno);
}

Pty::~Pty()
{
	hang_up();
	close(slave_);
}

void Pty::hang_up()
{
	if (master_ >= 0)
		close(master_);
	master_ = -1;
}

bool Pty::read_until(const std::string &text, std::chrono::milliseconds timeout)
{
	auto deadline = std::chrono::steady_clock::now() + timeout;
	while (screen_.find(text) == std::string::npos) {
		auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
			deadline - std::chrono::steady_clock::now());
		if (left <= 0ms)
			return false;
		if (!readable_within(master_, left))
			continue;
		char buf[4096];
		ssize_t n = read(master_, buf, sizeof buf);
		if (n > 0)
			screen_.append(buf, static_cast<std::size_t>(n));
		else
			std::this_thread::sleep_for(5ms); // nobody on the other side
	}
	return true;
}

void Pty::type(const std::string &keys) const
{
	ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

struct termios Pty::modes() const
{
	struct termios t = {};
	tcgetattr(slave_, &t);
	return t;
}

int Pty::unread_input() const
{
	int n = -1;
	ioctl(slave_, FIONREAD, &n);
	return n;
}

bool same_modes(const struct termios &a, const struct termios &b)
{
	return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
	       a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

void take_as_controlling_terminal(int slave)
{
	setsid();
#ifdef TIOCSCTTY
	ioctl(slave, TIOCSCTTY, 0);
#else
	// Where there is no ioctl for it, the first terminal a session leader
	// opens becomes its controlling terminal.
	close(open(ttyname(slave), O_RDWR));
#endif
}
