#include "child.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "cpu_time.h"
#include "program.h"
#include "target.h"

extern char **environ;

std::string expected_table()
{
	std::ifstream golden(golden_table, std::ios::binary);
	std::string table{std::istreambuf_iterator<char>(golden), std::istreambuf_iterator<char>()};
	std::string ended;
	for (char c : table)
		if (c == '\n')
			ended += line_end;
		else
			ended += c;
	return ended;
}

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

namespace {

int scratch_file()
{
	std::FILE *f = std::tmpfile();
	if (f == nullptr)
		return -1;
	int fd = dup(fileno(f));
	std::fclose(f);
	return fd;
}

// The descriptor a child's stream is to be a copy of, or -1 for none.
int source(const Stream &s, int captured, int pty_slave)
{
	switch (s.kind) {
	case Stream::capture:
		return captured;
	case Stream::null:
		return open("/dev/null", O_RDWR);
	case Stream::terminal:
		return pty_slave;
	case Stream::fd:
		return s.descriptor;
	case Stream::closed:
		break;
	}
	return -1;
}

} // namespace

Child::Child(const Options &o)
{
	std::vector<std::string> words = o.command;
	if (words.empty())
		for (const char *const *w = program_command; *w != nullptr; w++)
			words.emplace_back(*w);
	words.insert(words.end(), o.args.begin(), o.args.end());
	std::vector<char *> argv;
	for (std::string &w : words)
		argv.push_back(w.data());
	argv.push_back(nullptr);

	// The test's own environment, then what running the program needs, then
	// the case's settings, each later one in the place of an earlier one.
	std::vector<std::string> vars;
	auto set = [&vars](const std::string &var) {
		std::string name = var.substr(0, var.find('=') + 1);
		std::erase_if(vars, [&name](const std::string &v) { return v.starts_with(name); });
		vars.push_back(var);
	};
	for (char **e = environ; *e != nullptr; e++)
		set(*e);
	for (const char *const *e = program_environment; *e != nullptr; e++)
		set(*e);
	for (const std::string &var : o.env)
		set(var);
	std::vector<char *> envp;
	for (std::string &v : vars)
		envp.push_back(v.data());
	envp.push_back(nullptr);

	out_ = scratch_file();
	err_ = scratch_file();
	std::fflush(nullptr);
	pid_ = fork();
	if (pid_ < 0)
		ADD_FAILURE() << "fork: " << std::strerror(errno);
	if (pid_ != 0)
		return;

	if (o.pty_slave >= 0)
		take_as_controlling_terminal(o.pty_slave);
	// Copies above the standard streams first, so that putting one in place
	// cannot close what another is to become.
	int from[] = {source(o.in, -1, o.pty_slave), source(o.out, out_, o.pty_slave),
		      source(o.err, err_, o.pty_slave)};
	for (int &f : from)
		if (f >= 0)
			f = fcntl(f, F_DUPFD, 10);
	for (int i = 0; i < 3; i++)
		if (from[i] < 0)
			close(i);
		else
			dup2(from[i], i);
	for (int fd = 3; fd < 1024; fd++)
		close(fd);

	struct rlimit no_core = {0, 0};
	setrlimit(RLIMIT_CORE, &no_core);
	for (int sig : o.ignored)
		std::signal(sig, SIG_IGN);
	execve(argv[0], argv.data(), envp.data());
	_exit(127);
}

Child::~Child()
{
	if (pid_ > 0 && !status_) {
		kill(pid_, SIGKILL);
		waitpid(pid_, nullptr, 0);
	}
	if (out_ >= 0)
		close(out_);
	if (err_ >= 0)
		close(err_);
}

std::optional<std::chrono::milliseconds> Child::cpu_time() const
{
	return cpu_time_of(pid_);
}

std::optional<int> Child::await(std::chrono::milliseconds timeout, int flags)
{
	auto deadline = std::chrono::steady_clock::now() + timeout;
	while (pid_ > 0 && !status_) {
		int status;
		pid_t r = waitpid(pid_, &status, WNOHANG | flags);
		if (r == pid_) {
			if (!WIFSTOPPED(status))
				status_ = status;
			return status;
		}
		if ((r < 0 && errno != EINTR) || std::chrono::steady_clock::now() >= deadline)
			break;
		std::this_thread::sleep_for(5ms);
	}
	return status_;
}

bool Child::stops_within(std::chrono::milliseconds timeout)
{
	auto status = await(timeout, WUNTRACED);
	return status && WIFSTOPPED(*status);
}

std::optional<int> Child::wait_for(std::chrono::milliseconds timeout)
{
	await(timeout, 0);
	return status_;
}

int Child::wait()
{
	if (wait_for(30s))
		return *status_;
	int status = -1;
	if (pid_ > 0) {
		ADD_FAILURE() << "the program did not end";
		kill(pid_, SIGKILL);
		waitpid(pid_, &status, 0);
	}
	status_ = status;
	return status;
}

std::string Child::out() const
{
	return contents(out_);
}

std::string Child::err() const
{
	return contents(err_);
}

Result run(const Options &options)
{
	Child child(options);
	int status = child.wait();
	return {status, child.out(), child.err()};
}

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
