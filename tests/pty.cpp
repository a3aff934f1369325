#include "pty.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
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

namespace {

// A message of one byte over a socket, with room for a descriptor beside
// it, as ancillary data.
struct DescriptorMessage {
	char byte = 't';
	struct iovec data = {&byte, 1};
	alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
	struct msghdr message = {};

	DescriptorMessage()
	{
		message.msg_iov = &data;
		message.msg_iovlen = 1;
		message.msg_control = control;
		message.msg_controllen = sizeof control;
	}
	DescriptorMessage(const DescriptorMessage &) = delete;
	DescriptorMessage &operator=(const DescriptorMessage &) = delete;
};

} // namespace

AnotherSession::AnotherSession(int slave)
{
	int ends[2];
	if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) {
		ADD_FAILURE() << "socketpair: " << std::strerror(errno);
		return;
	}
	std::fflush(nullptr);
	leader_ = fork();
	if (leader_ == 0) {
		// Only the terminal and its end of the socket: a copy of another
		// of the test's descriptors would keep it open.
		for (int fd = 3; fd < 1024; fd++)
			if (fd != slave && fd != ends[1])
				close(fd);
		take_as_controlling_terminal(slave);
		int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
		if (tty < 0)
			_exit(1);
		DescriptorMessage m;
		struct cmsghdr *header = CMSG_FIRSTHDR(&m.message);
		header->cmsg_level = SOL_SOCKET;
		header->cmsg_type = SCM_RIGHTS;
		header->cmsg_len = CMSG_LEN(sizeof(int));
		std::memcpy(CMSG_DATA(header), &tty, sizeof(int));
		if (sendmsg(ends[1], &m.message, 0) != 1)
			_exit(1);
		close(tty);
		// Leads the session until the test closes its end.
		char byte;
		while (read(ends[1], &byte, 1) > 0)
			continue;
		_exit(0);
	}
	close(ends[1]);
	hold_ = ends[0];
	DescriptorMessage m;
	struct cmsghdr *header = nullptr;
	if (recvmsg(hold_, &m.message, 0) == 1 && (header = CMSG_FIRSTHDR(&m.message)) != nullptr &&
	    header->cmsg_type == SCM_RIGHTS)
		std::memcpy(&dev_tty_, CMSG_DATA(header), sizeof(int));
	else
		ADD_FAILURE() << "the other session did not hand over /dev/tty";
}

AnotherSession::~AnotherSession()
{
	close(dev_tty_);
	close(hold_);
	if (leader_ > 0)
		waitpid(leader_, nullptr, 0);
}
