#include "job_control_shell.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "child.h"
#include "files.h"
#include "program.h"
#include "pty.h"

void PrintTo(News news, std::ostream *os)
{
	switch (news) {
	case News::none:
		*os << "no news";
		return;
	case News::stopped:
		*os << "stopped";
		return;
	case News::in_the_background:
		*os << "in the background";
		return;
	case News::running:
		*os << "running";
		return;
	}
	*os << "news " << static_cast<int>(news);
}

struct termios another_programs_modes(struct termios shell, bool as_the_waits)
{
	shell.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
	if (!as_the_waits)
		shell.c_lflag &= ~static_cast<tcflag_t>(ECHOE | ECHOK);
	shell.c_cc[VMIN] = 1;
	shell.c_cc[VTIME] = 0;
	return shell;
}

namespace {

// Continues each stop of job until it has run for the time.
void continue_stops(pid_t job, std::chrono::milliseconds quiet)
{
	auto until = std::chrono::steady_clock::now() + quiet;
	while (std::chrono::steady_clock::now() < until) {
		int status;
		if (waitpid(job, &status, WNOHANG | WUNTRACED) == job && WIFSTOPPED(status)) {
			kill(job, SIGCONT);
			until = std::chrono::steady_clock::now() + quiet;
		}
		std::this_thread::sleep_for(1ms);
	}
}

// The shell's side: the pipes to the test, and the job.
struct Side {
	int tell;
	int hear;
	pid_t job;

	void say(News news) const
	{
		char c = static_cast<char>(news);
		(void)write(tell, &c, 1);
	}
	// Waits for the order, and ends the shell when another comes or none.
	void await(Order order) const
	{
		char c;
		if (read(hear, &c, 1) != 1 || c != static_cast<char>(order)) {
			kill(-job, SIGKILL);
			_exit(shell_exit::no_order);
		}
	}
	// Ends the shell as the job ended.
	[[noreturn]] void end_as_the_job(int status) const
	{
		if (WIFEXITED(status))
			_exit(WEXITSTATUS(status));
		if (WIFSIGNALED(status))
			_exit(shell_exit::killed_by(WTERMSIG(status)));
		kill(-job, SIGKILL);
		_exit(shell_exit::job_stopped);
	}
};

[[noreturn]] void exec_job(int slave, Job how, const std::vector<std::string> &env,
			   const std::vector<int> &ignored)
{
	for (const char *const *var = program_environment; *var != nullptr; var++)
		putenv(strdup(*var));
	for (const std::string &var : env)
		putenv(strdup(var.c_str()));
	setpgid(0, 0);
	if (how != Job::background_then_fg && how != Job::background_then_fg_sigttou_default)
		tcsetpgrp(slave, getpid());
	if (how != Job::background_then_fg)
		std::signal(SIGTTOU, SIG_DFL);
	std::signal(SIGHUP, SIG_DFL);
	for (int sig : ignored)
		std::signal(sig, SIG_IGN);
	dup2(slave, 0);
	dup2(slave, 2);
	int null = open("/dev/null", O_WRONLY);
	dup2(null, 1);
	for (int fd = 3; fd < 1024; fd++)
		close(fd);
	execv(program_for(env)[0], const_cast<char *const *>(program_for(env)));
	_exit(127);
}

[[noreturn]] void run_shell(int slave, int tell, int hear, Job how,
			    const std::vector<std::string> &env, const std::vector<int> &ignored)
{
	// Only the terminal and the pipes to the test: a copy of the test's
	// side of the terminal would keep it from hanging up when the test
	// closes its own.
	for (int fd = 3; fd < 1024; fd++)
		if (fd != slave && fd != tell && fd != hear)
			close(fd);
	take_as_controlling_terminal(slave);
	std::signal(SIGTTOU, SIG_IGN);
	// A terminal that hangs up leaves the shell to tell how its job ended.
	std::signal(SIGHUP, SIG_IGN);
	struct termios shell_modes;
	tcgetattr(slave, &shell_modes);
	pid_t job = fork();
	if (job == 0)
		exec_job(slave, how, env, ignored);
	setpgid(job, job);
	Side side{tell, hear, job};
	(void)write(tell, &job, sizeof job);
	int status;
	switch (how) {
	case Job::stops_in_the_foreground:
		tcsetpgrp(slave, job);
		for (;;) {
			waitpid(job, &status, WUNTRACED);
			if (!WIFSTOPPED(status))
				side.end_as_the_job(status);
			tcsetpgrp(slave, getpid());
			side.say(News::stopped);
			side.await(Order::fg);
			tcsetpgrp(slave, job);
			kill(-job, SIGCONT);
		}
	case Job::burst_of_stops: {
		tcsetpgrp(slave, job);
		side.await(Order::send_stops);
		auto end = std::chrono::steady_clock::now() + 1s;
		while (std::chrono::steady_clock::now() < end) {
			kill(job, SIGTSTP);
			if (waitpid(job, &status, WNOHANG | WUNTRACED) == job && WIFSTOPPED(status))
				kill(job, SIGCONT);
		}
		continue_stops(job, 300ms);
		side.say(News::running);
		break;
	}
	case Job::background_then_fg:
	case Job::background_then_fg_sigttou_default:
		side.say(News::in_the_background);
		side.await(Order::fg);
		tcsetpgrp(slave, job);
		break;
	case Job::stopped_then_bg:
	case Job::stopped_then_bg_under_another_wait: {
		tcsetpgrp(slave, job);
		waitpid(job, &status, WUNTRACED);
		if (!WIFSTOPPED(status))
			_exit(shell_exit::job_did_not_stop);
		tcsetpgrp(slave, getpid());
		tcsetattr(slave, TCSANOW, &shell_modes);
		kill(job, SIGCONT);
		std::this_thread::sleep_for(200ms);
		struct termios other = another_programs_modes(
			shell_modes, how == Job::stopped_then_bg_under_another_wait);
		tcsetattr(slave, TCSANOW, &other);
		side.say(News::in_the_background);
		break;
	}
	case Job::stopped_under_another_then_bg:
	case Job::stopped_under_another_wait_then_bg:
	case Job::stopped_under_another_wait_then_bg_then_fg: {
		tcsetpgrp(slave, job);
		waitpid(job, &status, WUNTRACED);
		if (!WIFSTOPPED(status))
			_exit(shell_exit::job_did_not_stop);
		tcsetpgrp(slave, getpid());
		struct termios other = another_programs_modes(
			shell_modes, how != Job::stopped_under_another_then_bg);
		tcsetattr(slave, TCSANOW, &other);
		side.say(News::stopped);
		side.await(Order::bg);
		kill(job, SIGCONT);
		side.say(News::in_the_background);
		if (how != Job::stopped_under_another_wait_then_bg_then_fg)
			break;
		side.await(Order::fg);
		for (;;) {
			tcsetpgrp(slave, job);
			kill(-job, SIGCONT);
			waitpid(job, &status, WUNTRACED);
			if (!WIFSTOPPED(status))
				side.end_as_the_job(status);
			tcsetpgrp(slave, getpid());
			side.say(News::stopped);
			side.await(Order::fg);
		}
	}
	case Job::foreground:
		tcsetpgrp(slave, job);
		waitpid(job, &status, WUNTRACED);
		side.end_as_the_job(status);
	case Job::foreground_until_stopped:
		tcsetpgrp(slave, job);
		waitpid(job, &status, WUNTRACED);
		if (!WIFSTOPPED(status))
			side.end_as_the_job(status);
		tcsetpgrp(slave, getpid());
		kill(-job, SIGKILL);
		waitpid(job, nullptr, 0);
		_exit(shell_exit::stopped_by(WSTOPSIG(status)));
	}
	waitpid(job, &status, 0);
	side.end_as_the_job(status);
}

} // namespace

Shell::Shell(int slave, Job how, const std::vector<std::string> &env,
	     const std::vector<int> &ignored)
{
	// The orders go over a socket, which can be written without SIGPIPE
	// once the shell has ended.
	int to_test[2], to_shell[2];
	if (pipe(to_test) != 0 || socketpair(AF_UNIX, SOCK_STREAM, 0, to_shell) != 0)
		ADD_FAILURE() << "pipe: " << std::strerror(errno);
	std::fflush(nullptr);
	pid_ = fork();
	if (pid_ == 0)
		run_shell(slave, to_test[1], to_shell[0], how, env, ignored);
	close(to_test[1]);
	close(to_shell[0]);
	news_ = to_test[0];
	orders_ = to_shell[1];
	if (read(news_, &job_, sizeof job_) != sizeof job_)
		ADD_FAILURE() << "the shell did not start its job";
}

Shell::~Shell()
{
	close(news_);
	close(orders_);
	if (pid_ > 0)
		end();
}

News Shell::news() const
{
	char c;
	if (!readable_within(news_, 10s) || read(news_, &c, 1) != 1)
		return News::none;
	return static_cast<News>(c);
}

bool Shell::has_news() const
{
	return readable_within(news_, std::chrono::milliseconds(0));
}

void Shell::order(Order o) const
{
	char c = static_cast<char>(o);
	ASSERT_EQ(send(orders_, &c, 1, MSG_NOSIGNAL), 1) << "the shell has ended";
}

int Shell::status()
{
	int s = -1;
	for (int i = 0; i < 3000; i++) {
		if (waitpid(pid_, &s, WNOHANG) == pid_) {
			pid_ = -1;
			return s;
		}
		std::this_thread::sleep_for(10ms);
	}
	ADD_FAILURE() << "the job did not end";
	end();
	return -1;
}

void Shell::end()
{
	if (job_ > 0)
		kill(-job_, SIGKILL);
	kill(pid_, SIGKILL);
	waitpid(pid_, nullptr, 0);
	pid_ = -1;
}
