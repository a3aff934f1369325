#include "child.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "files.h"
#include "process.h"
#include "program.h"
#include "pty.h"
#include "target.h"

extern char **environ;

std::string expected_table()
{
	std::string ended;
	for (char c : contents(golden_table))
		if (c == '\n')
			ended += line_end;
		else
			ended += c;
	return ended;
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
	sigset_t blocked;
	sigemptyset(&blocked);
	for (int sig : o.blocked)
		sigaddset(&blocked, sig);
	sigprocmask(SIG_BLOCK, &blocked, nullptr);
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

namespace {

// Whether pid has used under 30 ms of processor time since it had used
// before, over the time, where the system tells.
testing::AssertionResult idle_since(pid_t pid, std::optional<std::chrono::milliseconds> before,
				    std::chrono::milliseconds time)
{
	auto after = cpu_time_of(pid);
	if (before && after && *after - *before >= 30ms)
		return testing::AssertionFailure()
		       << "busy while waiting: " << (*after - *before).count()
		       << " ms of processor time in " << time.count() << " ms";
	return testing::AssertionSuccess();
}

} // namespace

testing::AssertionResult waits_idly(Child &child, std::chrono::milliseconds time)
{
	auto before = child.cpu_time();
	if (child.wait_for(time))
		return testing::AssertionFailure() << "ended with nothing to end the wait";
	return idle_since(child.pid(), before, time);
}

testing::AssertionResult idles(pid_t pid, std::chrono::milliseconds time)
{
	auto before = cpu_time_of(pid);
	std::this_thread::sleep_for(time);
	return idle_since(pid, before, time);
}
