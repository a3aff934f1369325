// The wait on a terminal: where the prompt goes, what one key is, and that
// the terminal is left as it was found however the wait ends.

#include <csignal>
#include <cstdio>
#include <ostream>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "case_name.h"
#include "child.h"
#include "program.h"
#include "target.h"

namespace {

struct Keys {
	const char *name;
	std::string typed;
	int left; // bytes that must stay for whoever reads next
	friend void PrintTo(const Keys &c, std::ostream *os) { *os << c.name; }
};

class OneKey : public testing::TestWithParam<Keys> {};

// Standard output goes to a file, the rest to the terminal, as when a user
// keeps the table.
TEST_P(OneKey, EndsTheWaitAndIsAllThatIsTaken)
{
	Pty pty;
	struct termios before = pty.modes();
	std::FILE *file = std::tmpfile();
	ASSERT_NE(file, nullptr);
	Options o;
	o.pty_slave = pty.slave();
	o.in = o.err = {Stream::terminal};
	o.out = Stream::of(fileno(file));
	Child child(o);

	ASSERT_TRUE(pty.read_until(prompt_start)) << pty.screen();
	EXPECT_EQ(contents(fileno(file)), expected_table())
		<< "the table must be out before the wait";
	EXPECT_FALSE(child.wait_for(200ms)) << "ended before any key";
	pty.type(GetParam().typed);
	int status = child.wait();

	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
	EXPECT_EQ(contents(fileno(file)), expected_table()) << "the prompt must not go there";
	const std::string ended = std::string(prompt_start) + "\r\n";
	EXPECT_TRUE(pty.read_until(ended, 1s)) << "the prompt's line must be ended";
	EXPECT_EQ(pty.screen(), ended) << "the key must not be echoed";
	EXPECT_TRUE(same_modes(before, pty.modes()));
	EXPECT_EQ(pty.unread_input(), GetParam().left);
	std::fclose(file);
}

INSTANTIATE_TEST_SUITE_P(, OneKey,
			 testing::Values(Keys{"Letter", "q", 0}, Keys{"Enter", "\r", 0},
					 Keys{"Up", "\x1b[A", 0}, Keys{"F5", "\x1b[15~", 0},
					 Keys{"Escape", "\x1b", 0}, Keys{"AltX", "\x1bx", 0},
					 Keys{"Utf8Letter", "\xc3\xbc", 0},
					 Keys{"TwoKeysAtOnce", "ab", 1},
					 Keys{"KeyThenArrow", "a\x1b[B", 3}),
			 CaseName());

TEST(Terminal, KeysPressedBeforeThePromptDoNotEndTheWait)
{
	Pty pty;
	pty.type("early");
	Options o;
	o.pty_slave = pty.slave();
	o.in = o.out = o.err = {Stream::terminal};
	Child child(o);
	ASSERT_TRUE(pty.read_until(prompt_start)) << pty.screen();
	EXPECT_FALSE(child.wait_for(300ms)) << "ended by a key typed before the prompt";
	pty.type("k");
	EXPECT_EQ(child.wait(), 0);
}

// A signal during the wait: the terminal is put back first, then the
// program ends by that same signal, so that its parent sees what happened.
struct Interruption {
	const char *name;
	std::string typed; // sent by the terminal when typed
	int sent;          // else sent by another process
	int ends_by;
	friend void PrintTo(const Interruption &c, std::ostream *os) { *os << c.name; }
};

class Interrupted : public testing::TestWithParam<Interruption> {};

TEST_P(Interrupted, RestoresTheTerminalAndEndsByTheSignal)
{
	const Interruption &i = GetParam();
	Pty pty;
	struct termios before = pty.modes();
	Options o;
	o.pty_slave = pty.slave();
	o.in = o.err = {Stream::terminal};
	o.out = {Stream::null};
	Child child(o);
	ASSERT_TRUE(pty.read_until(prompt_start)) << pty.screen();
	if (i.typed.empty())
		kill(child.pid(), i.sent);
	else
		pty.type(i.typed);
	int status = child.wait();
	EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == i.ends_by) << status;
	EXPECT_TRUE(same_modes(before, pty.modes()));
}

INSTANTIATE_TEST_SUITE_P(, Interrupted,
			 testing::Values(Interruption{"ControlC", "\x03", 0, SIGINT},
					 Interruption{"ControlBackslash", "\x1c", 0, SIGQUIT},
					 Interruption{"Terminate", "", SIGTERM, SIGTERM},
					 Interruption{"HangUp", "", SIGHUP, SIGHUP},
					 Interruption{"Alarm", "", SIGALRM, SIGALRM}),
			 CaseName());

// The prompt's own write can bring the signal: standard error is a pipe
// that nobody reads any more.
TEST(Terminal, PromptToABrokenPipeRestoresTheTerminalAndEndsBySigpipe)
{
	Pty pty;
	struct termios before = pty.modes();
	int p[2];
	ASSERT_EQ(pipe(p), 0);
	close(p[0]);
	Options o;
	o.pty_slave = pty.slave();
	o.in = {Stream::terminal};
	o.out = {Stream::null};
	o.err = Stream::of(p[1]);
	Child child(o);
	close(p[1]);
	int status = child.wait();
	EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
	EXPECT_TRUE(same_modes(before, pty.modes()));
}

// Waits for a byte on fd; '\0' when none comes in time.
char report(int fd)
{
	struct pollfd p = {fd, POLLIN, 0};
	char c;
	if (poll(&p, 1, 10'000) != 1 || read(fd, &c, 1) != 1)
		return '\0';
	return c;
}

// A shell's part, cut down to what job control needs: the program runs as a
// job in its own process group in the foreground of the shell's terminal.
// The shell tells the test when the job stops, takes the terminal back until
// the test says to continue, then puts the job in the foreground again and
// ends with its status.
[[noreturn]] void job_control_shell(int slave, int tell, int hear)
{
	setsid();
	ioctl(slave, TIOCSCTTY, 0);
	std::signal(SIGTTOU, SIG_IGN);
	pid_t job = fork();
	if (job == 0) {
		setpgid(0, 0);
		tcsetpgrp(slave, getpid());
		std::signal(SIGTTOU, SIG_DFL);
		dup2(slave, 0);
		dup2(slave, 2);
		int null = open("/dev/null", O_WRONLY);
		dup2(null, 1);
		for (int fd = 3; fd < 1024; fd++)
			close(fd);
		execv(program_command[0], const_cast<char *const *>(program_command));
		_exit(127);
	}
	setpgid(job, job);
	tcsetpgrp(slave, job);
	int status;
	waitpid(job, &status, WUNTRACED);
	char c = WIFSTOPPED(status) ? 'S' : 'E';
	(void)write(tell, &c, 1);
	if (!WIFSTOPPED(status))
		_exit(2);
	tcsetpgrp(slave, getpid());
	if (read(hear, &c, 1) != 1)
		_exit(3);
	tcsetpgrp(slave, job);
	kill(-job, SIGCONT);
	waitpid(job, &status, 0);
	_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 4);
}

TEST(Terminal, StopsWithTheTerminalRestoredAndWaitsOnOnceContinued)
{
	Pty pty;
	struct termios before = pty.modes();
	int tell[2], hear[2];
	ASSERT_EQ(pipe(tell), 0);
	ASSERT_EQ(pipe(hear), 0);
	std::fflush(nullptr);
	pid_t shell = fork();
	if (shell == 0)
		job_control_shell(pty.slave(), tell[1], hear[0]);
	close(tell[1]);
	close(hear[0]);

	ASSERT_TRUE(pty.read_until(prompt_start)) << pty.screen();
	pty.type("\x1a");
	EXPECT_EQ(report(tell[0]), 'S') << "not stopped by Ctrl+Z";
	EXPECT_TRUE(same_modes(before, pty.modes())) << "terminal not restored while stopped";

	std::size_t shown = pty.screen().size();
	ASSERT_EQ(write(hear[1], "c", 1), 1);
	ASSERT_TRUE(pty.read_until(std::string(prompt_start) + "\r\n" + prompt_start))
		<< "no prompt after continuing: " << pty.screen().substr(shown);
	pty.type("k");
	int status;
	ASSERT_EQ(waitpid(shell, &status, 0), shell);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
	EXPECT_TRUE(same_modes(before, pty.modes()));
	close(tell[0]);
	close(hear[1]);
}

} // namespace
