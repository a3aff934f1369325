#include "job_control_shell.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/ioctl.h>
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

// Whether job is stopped, or stops within the time, where a SIGCONT has
// been sent last: nothing would continue it then.
bool stays_stopped(pid_t job, std::chrono::microseconds within)
{
	auto until = std::chrono::steady_clock::now() + within;
	do {
		int status;
		if (waitpid(job, &status, WNOHANG | WUNTRACED) == job && WIFSTOPPED(status))
			return true;
		std::this_thread::sleep_for(std::chrono::microseconds(50));
	} while (std::chrono::steady_clock::now() < until);
	return false;
}

// Sends job pairs of SIGTSTP and SIGCONT, each SIGCONT 0 to 200
// microseconds after its SIGTSTP, and gives how many of them left the job
// stopped. A job left so is continued, so that the next pair finds it
// running.
int send_pairs(pid_t job, int pairs)
{
	int left_stopped = 0;
	for (int i = 0; i < pairs; i++) {
		auto gap = std::chrono::microseconds(i % 201);
		kill(job, SIGTSTP);
		auto sent = std::chrono::steady_clock::now();
		while (std::chrono::steady_clock::now() - sent < gap)
			continue;
		kill(job, SIGCONT);
		if (stays_stopped(job, std::chrono::milliseconds(2))) {
			left_stopped++;
			kill(job, SIGCONT);
		}
	}
	return left_stopped;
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
	// Waits for the next order, fg or bg, and ends the shell when another
	// comes or none.
	Order next_order() const
	{
		char c;
		if (read(hear, &c, 1) != 1 ||
		    (c != static_cast<char>(Order::fg) && c != static_cast<char>(Order::bg))) {
			kill(-job, SIGKILL);
			_exit(shell_exit::no_order);
		}
		return static_cast<Order>(c);
	}
	// Continues the job where it has stopped since it was last continued,
	// as a shell's fg does; a job that is running gets no SIGCONT. Ends the
	// shell as the job did where it has ended.
	void continue_if_stopped() const
	{
		int status;
		if (waitpid(job, &status, WNOHANG | WUNTRACED) != job)
			return;
		if (!WIFSTOPPED(status))
			end_as_the_job(status);
		kill(-job, SIGCONT);
	}
	// Each time the job stops, takes the terminal back, in the shell's modes
	// where they are given, tells the test, and on the order fg continues
	// the job in the foreground. Ends the shell as the job ends.
	[[noreturn]] void continue_each_stop(int slave, const struct termios *modes) const
	{
		for (;;) {
			int status;
			waitpid(job, &status, WUNTRACED);
			if (!WIFSTOPPED(status))
				end_as_the_job(status);
			tcsetpgrp(slave, getpid());
			if (modes != nullptr)
				tcsetattr(slave, TCSANOW, modes);
			say(News::stopped);
			await(Order::fg);
			tcsetpgrp(slave, job);
			kill(-job, SIGCONT);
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

bool starts_in_the_background(Job how)
{
	return how == Job::background_then_fg || how == Job::background_then_fg_sigttou_default ||
	       how == Job::background_until_it_stops ||
	       how == Job::subshell_in_the_background_until_it_stops ||
	       how == Job::background_under_a_shell_that_sets_its_modes;
}

// Bytes of input on the terminal not read yet. In canonical mode the count
// leaves out a line not ended yet, so it is taken with canonical mode off,
// which keeps every byte, and the modes are put back.
int unread_input(int slave)
{
	struct termios now = {};
	tcgetattr(slave, &now);
	struct termios raw = now;
	raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
	tcsetattr(slave, TCSANOW, &raw);
	int n = -1;
	ioctl(slave, FIONREAD, &n);
	tcsetattr(slave, TCSANOW, &now);
	return n;
}

// A stop of the job, as bash meets it: takes the terminal back, notes what
// it finds, sets its own modes, tells the test; on the order fg, gives the
// job the terminal and continues it.
void meet_the_stop(const Side &side, int slave, const struct termios &shell_modes)
{
	tcsetpgrp(slave, getpid());
	AtTheStop found = {};
	tcgetattr(slave, &found.modes);
	found.unread = unread_input(slave);
	tcsetattr(slave, TCSANOW, &shell_modes);
	side.say(News::stopped);
	(void)write(side.tell, &found, sizeof found);
	side.await(Order::fg);
	tcsetpgrp(slave, side.job);
	kill(-side.job, SIGCONT);
}

// Until the job ends: meets each of its stops, then ends as the job did.
[[noreturn]] void meet_each_stop(const Side &side, int slave, const struct termios &shell_modes)
{
	for (;;) {
		int status;
		waitpid(side.job, &status, WUNTRACED);
		if (!WIFSTOPPED(status))
			side.end_as_the_job(status);
		meet_the_stop(side, slave, shell_modes);
	}
}

// The job started in the background: meets its stop there, or, when it
// runs on for 3 seconds, tells the test and on the order fg makes it the
// foreground job, as a shell's fg does for a job that is running.
void meet_the_stop_in_the_background(const Side &side, int slave, const struct termios &shell_modes)
{
	auto until = std::chrono::steady_clock::now() + 3s;
	for (;;) {
		int status;
		if (waitpid(side.job, &status, WNOHANG | WUNTRACED) == side.job) {
			if (!WIFSTOPPED(status))
				side.end_as_the_job(status);
			meet_the_stop(side, slave, shell_modes);
			return;
		}
		if (std::chrono::steady_clock::now() >= until) {
			side.say(News::in_the_background);
			side.await(Order::fg);
			tcsetpgrp(slave, side.job);
			return;
		}
		std::this_thread::sleep_for(5ms);
	}
}

[[noreturn]] void exec_job(int slave, Job how, const std::vector<std::string> &env,
			   const std::vector<int> &ignored, int errors_to, int keys_from)
{
	for (const char *const *var = program_environment; *var != nullptr; var++)
		putenv(strdup(*var));
	for (const std::string &var : env)
		putenv(strdup(var.c_str()));
	// Under a subshell, the program is in the subshell's process group.
	if (how != Job::subshell_in_the_background_until_it_stops)
		setpgid(0, 0);
	if (!starts_in_the_background(how))
		tcsetpgrp(slave, getpid());
	if (how != Job::background_then_fg)
		std::signal(SIGTTOU, SIG_DFL);
	std::signal(SIGHUP, SIG_DFL);
	for (int sig : ignored)
		std::signal(sig, SIG_IGN);
	dup2(keys_from >= 0 ? keys_from : slave, 0);
	dup2(errors_to >= 0 ? errors_to : slave, 2);
	int null = open("/dev/null", O_WRONLY);
	dup2(null, 1);
	for (int fd = 3; fd < 1024; fd++)
		close(fd);
	execv(program_for(env)[0], const_cast<char *const *>(program_for(env)));
	_exit(127);
}

// The subshell of ( times-table; echo after ): in a process group of its
// own, it runs the program, waits for it to end, writes "after" and ends as
// the program did.
[[noreturn]] void run_subshell(int slave, Job how, const std::vector<std::string> &env,
			       const std::vector<int> &ignored, int errors_to, int keys_from)
{
	setpgid(0, 0);
	std::signal(SIGTTOU, SIG_DFL);
	pid_t program = fork();
	if (program == 0)
		exec_job(slave, how, env, ignored, errors_to, keys_from);
	int status = 0;
	while (waitpid(program, &status, 0) < 0 && errno == EINTR)
		continue;
	(void)write(slave, "after\n", 6);
	if (WIFEXITED(status))
		_exit(WEXITSTATUS(status));
	_exit(shell_exit::killed_by(WTERMSIG(status)));
}

[[noreturn]] void run_shell(int slave, int tell, int hear, Job how,
			    const std::vector<std::string> &env, const std::vector<int> &ignored,
			    int errors_to, int keys_from)
{
	// Only the terminal and the pipes to the test: a copy of the test's
	// side of the terminal would keep it from hanging up when the test
	// closes its own.
	for (int fd = 3; fd < 1024; fd++)
		if (fd != slave && fd != tell && fd != hear && fd != errors_to && fd != keys_from)
			close(fd);
	take_as_controlling_terminal(slave);
	std::signal(SIGTTOU, SIG_IGN);
	// A terminal that hangs up leaves the shell to tell how its job ended.
	std::signal(SIGHUP, SIG_IGN);
	struct termios shell_modes;
	tcgetattr(slave, &shell_modes);
	pid_t job = fork();
	if (job == 0) {
		close(tell);
		close(hear);
		if (how == Job::subshell_in_the_background_until_it_stops)
			run_subshell(slave, how, env, ignored, errors_to, keys_from);
		exec_job(slave, how, env, ignored, errors_to, keys_from);
	}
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
	case Job::stop_and_continue_pairs: {
		tcsetpgrp(slave, job);
		side.await(Order::send_stops);
		int counts[2] = {0, 1000};
		counts[0] = send_pairs(job, counts[1]);
		(void)write(tell, counts, sizeof counts);
		break;
	}
	case Job::background_then_fg:
	case Job::background_then_fg_sigttou_default:
		side.say(News::in_the_background);
		side.await(Order::fg);
		tcsetpgrp(slave, job);
		side.continue_if_stopped();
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
	case Job::stops_in_the_foreground_setting_its_modes:
		tcsetpgrp(slave, job);
		side.continue_each_stop(slave, &shell_modes);
	case Job::stopped_leaving_its_modes: {
		tcsetpgrp(slave, job);
		waitpid(job, &status, WUNTRACED);
		if (!WIFSTOPPED(status))
			_exit(shell_exit::job_did_not_stop);
		tcsetpgrp(slave, getpid());
		side.say(News::stopped);
		bool running = false;
		if (side.next_order() == Order::bg) {
			kill(-job, SIGCONT);
			running = true;
			side.say(News::in_the_background);
			side.await(Order::fg);
		}
		tcsetpgrp(slave, job);
		if (running)
			side.continue_if_stopped();
		else
			kill(-job, SIGCONT);
		break;
	}
	case Job::background_until_it_stops:
	case Job::subshell_in_the_background_until_it_stops:
		side.say(News::in_the_background);
		side.continue_each_stop(slave, nullptr);
	case Job::background_under_a_shell_that_sets_its_modes:
		meet_the_stop_in_the_background(side, slave, shell_modes);
		meet_each_stop(side, slave, shell_modes);
	case Job::stops_under_a_shell_that_sets_its_modes:
		tcsetpgrp(slave, job);
		meet_each_stop(side, slave, shell_modes);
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
	     const std::vector<int> &ignored, int errors_to, int keys_from)
{
	// The orders go over a socket, which can be written without SIGPIPE
	// once the shell has ended.
	int to_test[2], to_shell[2];
	if (pipe(to_test) != 0 || socketpair(AF_UNIX, SOCK_STREAM, 0, to_shell) != 0)
		ADD_FAILURE() << "pipe: " << std::strerror(errno);
	std::fflush(nullptr);
	pid_ = fork();
	if (pid_ == 0)
		run_shell(slave, to_test[1], to_shell[0], how, env, ignored, errors_to, keys_from);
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

std::pair<int, int> Shell::pairs_left_stopped() const
{
	int counts[2];
	if (!readable_within(news_, 60s) || read(news_, counts, sizeof counts) != sizeof counts) {
		ADD_FAILURE() << "the shell did not say how the pairs went";
		return {-1, -1};
	}
	return {counts[0], counts[1]};
}

AtTheStop Shell::found_at_the_stop() const
{
	AtTheStop found = {};
	if (!readable_within(news_, 10s) || read(news_, &found, sizeof found) != sizeof found) {
		ADD_FAILURE() << "the shell did not say what it found at the stop";
		found = {};
	}
	return found;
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
