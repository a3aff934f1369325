// Signals during the wait on a terminal: the terminal is put back first,
// then the signal does what it would have done, so that the parent sees it.

#include <cctype>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "case_name.h"
#include "child.h"
#include "program.h"
#include "target.h"
#include "terminal_fixture.h"

namespace {

struct Ending {
	std::string name;
	int signal;
	std::string typed; // the keys that make the terminal send it; else sent by kill
	friend void PrintTo(const Ending &c, std::ostream *os) { *os << c.name; }
};

// Whether the platform lets a process catch sig and its default action then
// ends the process: tried on a child of the test's own.
bool default_ends_the_process(int sig)
{
	std::fflush(nullptr);
	pid_t pid = fork();
	if (pid == 0) {
		struct rlimit no_core = {0, 0};
		setrlimit(RLIMIT_CORE, &no_core);
		struct sigaction dfl = {};
		dfl.sa_handler = SIG_DFL;
		if (sigaction(sig, &dfl, nullptr) != 0)
			_exit(2);
		sigset_t just_this;
		sigemptyset(&just_this);
		sigaddset(&just_this, sig);
		sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
		raise(sig);
		_exit(0);
	}
	int status = 0;
	waitpid(pid, &status, WUNTRACED);
	if (WIFSTOPPED(status)) {
		kill(pid, SIGKILL);
		waitpid(pid, &status, 0);
		return false;
	}
	return WIFSIGNALED(status) && WTERMSIG(status) == sig;
}

// The system's description of sig as a name for its case: "Terminated"
// for SIGTERM.
std::string signal_name(int sig)
{
	std::string name;
	bool word_start = true;
	for (const char *c = strsignal(sig); c != nullptr && *c != '\0'; c++) {
		unsigned char u = static_cast<unsigned char>(*c);
		if (std::isalnum(u) == 0) {
			word_start = true;
			continue;
		}
		name += static_cast<char>(word_start ? std::toupper(u) : u);
		word_start = false;
	}
	return name;
}

// The keys that send a signal, then every signal of the platform's whose
// default would end the program. A sigset_t has room for every signal
// number; those that are no signal, or that the C library keeps for
// itself, sigaction refuses.
std::vector<Ending> endings()
{
	std::vector<Ending> all = {{"ControlC", SIGINT, "\x03"},
				   {"ControlBackslash", SIGQUIT, "\x1c"}};
	for (int sig = 1; sig <= static_cast<int>(sizeof(sigset_t) * CHAR_BIT); sig++) {
		struct sigaction now;
		if (sigaction(sig, nullptr, &now) != 0 || !default_ends_the_process(sig))
			continue;
		std::string name = signal_name(sig);
		for (const Ending &e : all)
			if (e.name == name || name.empty())
				name = "Signal" + std::to_string(sig);
		all.push_back({name, sig, ""});
	}
	return all;
}

// Why sig, sent to a program that runs as the program under test does,
// would never reach it; empty when it would. Only an emulator is asked, of
// a probe of the tests' own: it may keep some of its host's signals for
// itself. One it hands on under another number still counts, since the
// program's own number for it is handed back the same way.
std::string undeliverable(int sig)
{
	if (signal_probe[0] == nullptr)
		return "";
	Options o;
	for (const char *const *word = signal_probe; *word != nullptr; word++)
		o.command.emplace_back(*word);
	Child probe(o);
	for (int i = 0; i < 1000 && probe.out() != "ready\n"; i++)
		std::this_thread::sleep_for(10ms);
	if (probe.out() != "ready\n")
		return "the signal probe did not start under the emulator";
	kill(probe.pid(), sig);
	auto status = probe.wait_for(5s);
	if (status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0 && probe.out().size() > 6)
		return "";
	std::string what = !status                ? "it went on running"
			   : WIFSIGNALED(*status) ? "the emulator itself was ended by it"
						  : "it ended without catching it";
	return "under the emulator, signal " + std::to_string(sig) +
	       " never reaches the program: sent to a probe that catches every signal, " + what;
}

class EndedBy : public Terminal, public testing::WithParamInterface<Ending> {};

TEST_P(EndedBy, RestoresTheTerminalAndEndsByTheSignal)
{
	const Ending &e = GetParam();
	if (std::string why = undeliverable(e.signal); !why.empty())
		GTEST_SKIP() << why;
	Options o = options();
	o.out = {Stream::null};
	Child child(o);
	ASSERT_TRUE(pty.read_until(prompt_start)) << pty.screen();
	EXPECT_TRUE(ends_by(child, e.signal, e.typed, 5s));
}

INSTANTIATE_TEST_SUITE_P(, EndedBy, testing::ValuesIn(endings()), CaseName());

TEST_F(Terminal, SignalsIgnoredAtStartStayIgnored)
{
	Options o = options();
	o.out = {Stream::null};
	o.ignored = {SIGTERM, SIGUSR1};
	Child child(o);
	ASSERT_TRUE(pty.read_until(prompt_start)) << pty.screen();
	kill(child.pid(), SIGTERM);
	kill(child.pid(), SIGUSR1);
	EXPECT_FALSE(child.wait_for(300ms)) << "ended by an ignored signal";
	pty.type("k");
	EXPECT_PRED1(testing::ExitedWithCode(0), child.wait());
	EXPECT_TRUE(modes_as_before());
}

// SIGSTOP cannot be caught: the terminal stays as the wait set it until the
// program is continued, and the wait then goes on.
TEST_F(Terminal, StoppedBySigstopKeepsSingleKeyModeUntilContinued)
{
	Options o = options();
	o.out = {Stream::null};
	Child child(o);
	ASSERT_TRUE(pty.read_until(prompt_start)) << pty.screen();
	kill(child.pid(), SIGSTOP);
	ASSERT_TRUE(child.stops_within(5s)) << "not stopped";
	EXPECT_EQ(pty.modes().c_lflag & (ICANON | ECHO), 0u);
	kill(child.pid(), SIGCONT);
	pty.type("k");
	EXPECT_PRED1(testing::ExitedWithCode(0), child.wait());
	EXPECT_TRUE(modes_as_before());
}

// A real fault in the program, not a signal sent to it: the instruction
// that faulted must not be run again under the handler.
TEST_F(Terminal, AFaultDuringTheWaitRestoresTheTerminalAndEndsByIt)
{
	Options o = options();
	if (fault_setting[0] == '\0')
		GTEST_SKIP() << "no library can be preloaded into the program here";
	o.out = {Stream::null};
	o.env = {fault_setting};
	Child child(o);
	ASSERT_TRUE(pty.read_until(prompt_start)) << pty.screen();
	auto status = child.wait_for(5s);
	ASSERT_TRUE(status) << "still running after the fault";
	EXPECT_PRED1(testing::KilledBySignal(SIGSEGV), *status);
	EXPECT_TRUE(modes_as_before());
}

// The prompt's own write can bring the signal: standard error is a pipe
// that nobody reads any more.
TEST_F(Terminal, PromptToABrokenPipeRestoresTheTerminalAndEndsBySigpipe)
{
	int p[2];
	ASSERT_EQ(pipe(p), 0);
	close(p[0]);
	Options o = options();
	o.out = {Stream::null};
	o.err = Stream::of(p[1]);
	Child child(o);
	close(p[1]);
	EXPECT_PRED1(testing::KilledBySignal(SIGPIPE), child.wait());
	EXPECT_TRUE(modes_as_before());
}

// The prompt cannot be written: standard error is a full pipe that nobody
// reads, or the terminal's output is stopped, as by Ctrl+S.
struct Stall {
	const char *name;
	bool full_pipe; // else the terminal, its output stopped
	int signal;
	std::string typed;
	friend void PrintTo(const Stall &c, std::ostream *os) { *os << c.name; }
};

class StalledPrompt : public Terminal, public testing::WithParamInterface<Stall> {};

TEST_P(StalledPrompt, StillEndsAtOnceByASignal)
{
	const Stall &s = GetParam();
	int p[2];
	ASSERT_EQ(pipe(p), 0);
	Options o = options();
	o.out = {Stream::null};
	if (s.full_pipe) {
		fcntl(p[1], F_SETFL, O_NONBLOCK);
		char block[4096] = {};
		while (write(p[1], block, sizeof block) > 0)
			continue;
		fcntl(p[1], F_SETFL, 0);
		o.err = Stream::of(p[1]);
	} else {
		pty.type("\x13");
	}
	Child child(o);
	close(p[1]);
	// In single-key mode means the prompt comes next.
	for (int i = 0; i < 1000 && (pty.modes().c_lflag & ICANON) != 0; i++)
		std::this_thread::sleep_for(5ms);
	std::this_thread::sleep_for(100ms);
	ASSERT_FALSE(child.wait_for(0ms)) << "ended by itself";

	EXPECT_TRUE(ends_by(child, s.signal, s.typed, 1s));
	close(p[0]);
}

INSTANTIATE_TEST_SUITE_P(, StalledPrompt,
			 testing::Values(Stall{"FullPipeTerminate", true, SIGTERM, ""},
					 Stall{"FullPipeControlC", true, SIGINT, "\x03"},
					 Stall{"OutputStoppedTerminate", false, SIGTERM, ""}),
			 CaseName());

// Waits for a byte on fd; '\0' when none comes in time.
char report(int fd)
{
	char c;
	if (!readable_within(fd, 10s) || read(fd, &c, 1) != 1)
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
	take_as_controlling_terminal(slave);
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

TEST_F(Terminal, StopsWithTheTerminalRestoredAndWaitsOnOnceContinued)
{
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
	EXPECT_TRUE(modes_as_before()) << "terminal not restored while stopped";

	std::size_t shown = pty.screen().size();
	ASSERT_EQ(write(hear[1], "c", 1), 1);
	ASSERT_TRUE(pty.read_until(std::string(prompt_start) + "\r\n" + prompt_start))
		<< "no prompt after continuing: " << pty.screen().substr(shown);
	pty.type("k");
	int status;
	ASSERT_EQ(waitpid(shell, &status, 0), shell);
	EXPECT_PRED1(testing::ExitedWithCode(0), status);
	EXPECT_TRUE(modes_as_before());
	close(tell[0]);
	close(hear[1]);
}

} // namespace
