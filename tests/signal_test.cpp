// Signals during the wait on a terminal: the terminal is put back first,
// then the signal does what it would have done, so that the parent sees it.

#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "case_name.h"
#include "child.h"
#include "files.h"
#include "job_control_shell.h"
#include "program.h"
#include "pty.h"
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

// How many times the screen shows the prompt, once it shows at least n
// times or 10 seconds have passed.
std::size_t prompts_shown(Pty &pty, std::size_t n)
{
	auto count = [&pty] {
		std::size_t found = 0;
		for (std::size_t at = pty.screen().find(prompt_start); at != std::string::npos;
		     at = pty.screen().find(prompt_start, at + 1))
			found++;
		return found;
	};
	auto end = std::chrono::steady_clock::now() + 10s;
	while (count() < n && std::chrono::steady_clock::now() < end)
		pty.read_until("\x01", 20ms);
	return count();
}

class EndedBy : public Terminal, public testing::WithParamInterface<Ending> {};

TEST_P(EndedBy, RestoresTheTerminalAndEndsByTheSignal)
{
	const Ending &e = GetParam();
	if (std::string why = undeliverable(e.signal); !why.empty())
		GTEST_SKIP() << why;
	auto child = waiting(options());
	ASSERT_TRUE(child);
	EXPECT_TRUE(ends_by(*child, e.signal, e.typed, 5s));
}

INSTANTIATE_TEST_SUITE_P(, EndedBy, testing::ValuesIn(endings()), CaseName());

// The terminal's signal keys were turned off, as by stty -isig: the wait
// turns them on, so that Ctrl+C still ends it by SIGINT, and puts the
// modes it found back, the keys off again.
TEST_F(Terminal, ControlCEndsTheWaitAlsoWithTheSignalKeysOff)
{
	struct termios no_signal_keys = before;
	no_signal_keys.c_lflag &= ~static_cast<tcflag_t>(ISIG);
	ASSERT_EQ(tcsetattr(pty.slave(), TCSANOW, &no_signal_keys), 0);
	auto child = waiting(options());
	ASSERT_TRUE(child);
	pty.type("\x03");
	auto status = child->wait_for(5s);
	ASSERT_TRUE(status) << "Ctrl+C did not end the wait";
	EXPECT_PRED1(testing::KilledBySignal(SIGINT), *status);
	EXPECT_TRUE(same_modes(pty.modes(), no_signal_keys)) << "the modes were not put back";
}

TEST_F(Terminal, SignalsIgnoredAtStartStayIgnored)
{
	Options o = options();
	o.ignored = {SIGTERM, SIGUSR1};
	auto child = waiting(o);
	ASSERT_TRUE(child);
	kill(child->pid(), SIGTERM);
	kill(child->pid(), SIGUSR1);
	EXPECT_FALSE(child->wait_for(300ms)) << "ended by an ignored signal";
	pty.type("k");
	EXPECT_PRED1(testing::ExitedWithCode(0), child->wait());
	EXPECT_TRUE(modes_as_before());
}

// A signal that neither ends nor stops the program leaves the wait as it
// was: one prompt on the screen, single-key mode, and one key to end it.
// Such are the signals whose default is to ignore them, as SIGWINCH, which
// the terminal sends when its window changes size; and in the program's
// orphaned group on its own terminal, a stop, which the system discards.
struct Harmless {
	const char *name;
	int signal;
	std::string typed; // the keys that make the terminal send it
	bool resize;       // the window's size changes, and the terminal sends it
	friend void PrintTo(const Harmless &c, std::ostream *os) { *os << c.name; }
};

class ASignalThatChangesNothing : public Terminal, public testing::WithParamInterface<Harmless> {};

TEST_P(ASignalThatChangesNothing, LeavesThePromptAndTheModesAsTheyWere)
{
	const Harmless &h = GetParam();
	auto child = waiting(options());
	ASSERT_TRUE(child);
	const struct termios waits = pty.modes();
	if (h.resize) {
		struct winsize size = {};
		ASSERT_EQ(ioctl(pty.master(), TIOCGWINSZ, &size), 0);
		size.ws_row = static_cast<unsigned short>(size.ws_row + 10);
		size.ws_col = static_cast<unsigned short>(size.ws_col + 20);
		ASSERT_EQ(ioctl(pty.master(), TIOCSWINSZ, &size), 0);
	} else if (!h.typed.empty()) {
		pty.type(h.typed);
	} else {
		kill(child->pid(), h.signal);
	}
	std::this_thread::sleep_for(300ms);
	pty.read_until("\x01", 100ms);
	EXPECT_EQ(prompts_shown(pty, 0), 1u) << "prompted again: " << pty.screen();
	EXPECT_TRUE(same_modes(pty.modes(), waits)) << "the wait's modes changed";
	ASSERT_FALSE(child->wait_for(0ms)) << "ended by the signal";
	pty.type("k");
	EXPECT_PRED1(testing::ExitedWithCode(0), child->wait());
	EXPECT_TRUE(modes_as_before());
	EXPECT_EQ(pty.unread_input(), 0);
}

INSTANTIATE_TEST_SUITE_P(, ASignalThatChangesNothing,
			 testing::Values(Harmless{"WindowResized", SIGWINCH, "", true},
					 Harmless{"Sigwinch", SIGWINCH, "", false},
					 Harmless{"Sigchld", SIGCHLD, "", false},
					 Harmless{"Sigurg", SIGURG, "", false},
					 Harmless{"ControlZDiscarded", SIGTSTP, "\x1a", false},
					 Harmless{"SigttinDiscarded", SIGTTIN, "", false},
					 Harmless{"SigttouDiscarded", SIGTTOU, "", false}),
			 CaseName());

// SIGSTOP cannot be caught: the terminal stays as the wait set it until the
// program is continued. A shell may set its own modes meanwhile, as bash
// does when a job stops; the wait then takes the terminal again and prompts
// again. Either way one key ends it, and nothing is left for the shell.
struct WhileStopped {
	const char *name;
	bool shell_sets_its_modes;
	std::vector<int> ignored; // signals the program is started to ignore
	std::vector<int> blocked; // signals the program is started with blocked
	friend void PrintTo(const WhileStopped &c, std::ostream *os) { *os << c.name; }
};

class StoppedBySigstop : public Terminal, public testing::WithParamInterface<WhileStopped> {};

TEST_P(StoppedBySigstop, WaitsOnInSingleKeyModeOnceContinued)
{
	Options o = options();
	o.ignored = GetParam().ignored;
	o.blocked = GetParam().blocked;
	auto child = waiting(o);
	ASSERT_TRUE(child);
	kill(child->pid(), SIGSTOP);
	ASSERT_TRUE(child->stops_within(5s)) << "not stopped";
	EXPECT_EQ(pty.modes().c_lflag & (ICANON | ECHO), 0u);
	// A shell that reads the terminal meanwhile, as dash does, waits for a
	// key, and does not take an empty read for the end of file.
	std::fflush(nullptr);
	pid_t shell = fork();
	if (shell == 0) {
		char c;
		_exit(read(pty.slave(), &c, 1) == 0 ? 1 : 0);
	}
	int read_status = 0;
	std::this_thread::sleep_for(300ms);
	EXPECT_EQ(waitpid(shell, &read_status, WNOHANG), 0) << "a read in the wait's modes ended";
	kill(shell, SIGKILL);
	waitpid(shell, nullptr, 0);
	if (GetParam().shell_sets_its_modes) {
		ASSERT_EQ(tcsetattr(pty.slave(), TCSANOW, &before), 0);
	}
	kill(child->pid(), SIGCONT);
	if (GetParam().shell_sets_its_modes) {
		ASSERT_TRUE(pty.read_until(std::string(prompt_start) + "\r\n" + prompt_start))
			<< "no prompt after continuing: " << pty.screen();
	}
	pty.type("k");
	EXPECT_PRED1(testing::ExitedWithCode(0), child->wait());
	EXPECT_TRUE(modes_as_before());
	EXPECT_EQ(pty.unread_input(), 0);
}

INSTANTIATE_TEST_SUITE_P(
	, StoppedBySigstop,
	testing::Values(WhileStopped{"ModesLeftAlone", false, {}, {}},
			WhileStopped{"ShellSetsItsModes", true, {}, {}},
			WhileStopped{"ShellSetsItsModesSigcontIgnored", true, {SIGCONT}, {}},
			WhileStopped{"ShellSetsItsModesSigcontBlocked", true, {}, {SIGCONT}}),
	CaseName());

// A real fault in the program, not a signal sent to it: the instruction
// that faulted must not be run again under the handler. A store through a
// bad pointer, and a store into a mapped file past its end.
struct Fault {
	const char *name;
	int signal;
	std::vector<std::string> env; // the preloaded library's own settings
	friend void PrintTo(const Fault &c, std::ostream *os) { *os << c.name; }
};

class FaultDuringTheWait : public Terminal, public testing::WithParamInterface<Fault> {};

TEST_P(FaultDuringTheWait, RestoresTheTerminalAndEndsByIt)
{
	if (fault_setting[0] == '\0')
		GTEST_SKIP() << "no library can be preloaded into the program here";
	Options o = options();
	o.env = preloaded(fault_setting, GetParam().env);
	auto child = waiting(o);
	ASSERT_TRUE(child);
	auto status = child->wait_for(5s);
	ASSERT_TRUE(status) << "still running after the fault";
	EXPECT_PRED1(testing::KilledBySignal(GetParam().signal), *status);
	EXPECT_TRUE(modes_as_before());
}

INSTANTIATE_TEST_SUITE_P(, FaultDuringTheWait,
			 testing::Values(Fault{"BadPointer", SIGSEGV, {}},
					 Fault{"PastTheEndOfAMappedFile", SIGBUS, {"FAULT=bus"}}),
			 CaseName());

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

// Standard error is a full pipe that nobody reads, so the prompt's write
// blocks, outside any sleep: Ctrl+Z still stops the job at once, its
// modes put back. After fg a SIGTERM ends it.
TEST_F(Terminal, CtrlZWhileThePromptsWriteBlocksStopsTheJob)
{
	int p[2];
	ASSERT_EQ(pipe(p), 0);
	fcntl(p[1], F_SETFL, O_NONBLOCK);
	char block[4096] = {};
	while (write(p[1], block, sizeof block) > 0)
		continue;
	fcntl(p[1], F_SETFL, 0);
	Shell shell(pty.slave(), Job::stops_in_the_foreground, {}, {}, p[1]);
	close(p[1]);
	// In single-key mode means the prompt's write comes next.
	for (int i = 0; i < 1000 && (pty.modes().c_lflag & ICANON) != 0; i++)
		std::this_thread::sleep_for(5ms);
	std::this_thread::sleep_for(100ms);
	pty.type("\x1a");
	EXPECT_EQ(shell.news(), News::stopped) << "not stopped by Ctrl+Z";
	EXPECT_TRUE(modes_as_before()) << "terminal not restored at the stop";
	shell.order(Order::fg);
	std::this_thread::sleep_for(100ms);
	kill(shell.job(), SIGTERM);
	EXPECT_PRED1(testing::ExitedWithCode(shell_exit::killed_by(SIGTERM)), shell.status());
	EXPECT_TRUE(modes_as_before());
	close(p[0]);
}

// Ctrl+Z, and fg, twice: each stop gives the shell the terminal in its own
// modes, and after each fg the prompt shows again. The program may have
// been started to ignore SIGCONT; it is continued all the same.
struct CtrlZ {
	const char *name;
	std::vector<int> ignored; // signals the program is started to ignore
	std::vector<int> blocked; // signals the program is started with blocked
	friend void PrintTo(const CtrlZ &c, std::ostream *os) { *os << c.name; }
};

class StoppedByCtrlZ : public Terminal, public testing::WithParamInterface<CtrlZ> {};

TEST_P(StoppedByCtrlZ, RestoresTheTerminalAndPromptsAgainOnceContinued)
{
	// The shell and its job start with the test's signal mask.
	sigset_t blocked, was;
	sigemptyset(&blocked);
	for (int sig : GetParam().blocked)
		sigaddset(&blocked, sig);
	sigprocmask(SIG_BLOCK, &blocked, &was);
	Shell shell(pty.slave(), Job::stops_in_the_foreground, {}, GetParam().ignored);
	sigprocmask(SIG_SETMASK, &was, nullptr);
	ASSERT_TRUE(pty.read_until(prompt_start)) << pty.screen();
	for (std::size_t time = 1; time <= 2; time++) {
		pty.type("\x1a");
		EXPECT_EQ(shell.news(), News::stopped) << "not stopped by Ctrl+Z " << time;
		EXPECT_TRUE(modes_as_before()) << "terminal not restored at stop " << time;
		shell.order(Order::fg);
		ASSERT_EQ(prompts_shown(pty, time + 1), time + 1)
			<< "no prompt after fg " << time << ": " << pty.screen();
	}
	const std::string p = prompt_start;
	EXPECT_NE(pty.screen().find(p + "\r\n" + p + "\r\n" + p), std::string::npos)
		<< "each prompt on a line of its own: " << pty.screen();
	pty.type("k");
	EXPECT_PRED1(testing::ExitedWithCode(0), shell.status());
	EXPECT_TRUE(modes_as_before());
}

INSTANTIATE_TEST_SUITE_P(, StoppedByCtrlZ,
			 testing::Values(CtrlZ{"SigcontAtItsDefault", {}, {}},
					 CtrlZ{"SigcontIgnored", {SIGCONT}, {}},
					 CtrlZ{"SigcontBlocked", {}, {SIGCONT}}),
			 CaseName());

// A stop, typed or sent, stops the job by that same signal, as the shell
// sees it, with the terminal put back.
struct Stop {
	const char *name;
	int signal;
	std::string typed; // the keys that make the terminal send it; else sent by kill
	friend void PrintTo(const Stop &c, std::ostream *os) { *os << c.name; }
};

class StoppedBy : public Terminal, public testing::WithParamInterface<Stop> {};

TEST_P(StoppedBy, ThatSignalWithTheTerminalPutBack)
{
	const Stop &s = GetParam();
	Shell shell(pty.slave(), Job::foreground_until_stopped);
	ASSERT_TRUE(pty.read_until(prompt_start)) << pty.screen();
	if (s.typed.empty())
		kill(shell.job(), s.signal);
	else
		pty.type(s.typed);
	EXPECT_PRED1(testing::ExitedWithCode(shell_exit::stopped_by(s.signal)), shell.status());
	EXPECT_TRUE(modes_as_before());
}

INSTANTIATE_TEST_SUITE_P(, StoppedBy,
			 testing::Values(Stop{"ControlZ", SIGTSTP, "\x1a"},
					 Stop{"Sigtstp", SIGTSTP, ""}, Stop{"Sigttin", SIGTTIN, ""},
					 Stop{"Sigttou", SIGTTOU, ""}),
			 CaseName());

// The key has ended the wait, and the newline that closes the prompt's line
// is held, its output stopped by Ctrl+S. A stop then must still stop the
// job, with the terminal put back, although the wait is over; after fg the
// newline is still to come. The stop is sent from outside: a typed Ctrl+Z
// would let the output go on first, as the terminal restarts output at a
// signal key where IXON is on.
TEST_F(Terminal, AStopWhileTheClosingNewlineIsHeldStillStopsAndTheNewlineComes)
{
	Shell shell(pty.slave(), Job::stops_in_the_foreground);
	ASSERT_TRUE(pty.read_until(prompt_start)) << pty.screen();
	pty.type("\x13");
	pty.type("k");
	std::this_thread::sleep_for(300ms);
	ASSERT_FALSE(shell.has_news()) << "the newline was not held";
	kill(shell.job(), SIGTSTP);
	ASSERT_EQ(shell.news(), News::stopped) << "not stopped while the newline was held";
	EXPECT_TRUE(modes_as_before()) << "terminal not restored while stopped";
	pty.read_until("\x01", 100ms);
	EXPECT_EQ(pty.screen().find(std::string(prompt_start) + "\r\n"), std::string::npos)
		<< "the newline was let through before the stop";
	shell.order(Order::fg);
	std::this_thread::sleep_for(300ms);
	EXPECT_FALSE(shell.has_news()) << "ended after fg without the newline that Ctrl+S holds";
	pty.type("\x11");
	EXPECT_PRED1(testing::ExitedWithCode(0), shell.status());
	EXPECT_TRUE(modes_as_before());
	EXPECT_TRUE(pty.read_until(std::string(prompt_start) + "\r\n"))
		<< "the newline never came: " << pty.screen();
}

// Standard error is another terminal, whose output is stopped by Ctrl+S
// or runs, and a stop signal comes just before the prompt's write there:
// the job must stop at once, its own terminal put back, not once Ctrl+Q
// lets the write through. After fg and Ctrl+Q the prompt shows there, and
// one key ends the wait.
struct OtherTerminal {
	const char *name;
	bool held; // its output stopped by Ctrl+S
	friend void PrintTo(const OtherTerminal &c, std::ostream *os) { *os << c.name; }
};

class PromptOnAnotherTerminal : public Terminal,
				public testing::WithParamInterface<OtherTerminal> {};

TEST_P(PromptOnAnotherTerminal, AStopJustBeforeItsWriteStopsTheJob)
{
	if (raise_setting[0] == '\0')
		GTEST_SKIP() << "no library can be preloaded into the program here";
	Pty other;
	if (GetParam().held) {
		ASSERT_TRUE(output_held_by_ctrl_s(other));
	}
	Shell shell(pty.slave(), Job::stops_in_the_foreground,
		    preloaded(raise_setting, {"RAISE_AT=prompt:before:" + std::to_string(SIGTSTP)}),
		    {}, other.slave());
	ASSERT_EQ(shell.news(), News::stopped) << "not stopped at once";
	EXPECT_TRUE(modes_as_before()) << "terminal not restored while stopped";
	other.type("\x11");
	shell.order(Order::fg);
	ASSERT_TRUE(other.read_until(prompt_start)) << other.screen();
	std::this_thread::sleep_for(100ms);
	pty.type("k");
	EXPECT_PRED1(testing::ExitedWithCode(0), shell.status());
	EXPECT_TRUE(modes_as_before());
	EXPECT_EQ(pty.unread_input(), 0);
}

INSTANTIATE_TEST_SUITE_P(, PromptOnAnotherTerminal,
			 testing::Values(OtherTerminal{"OutputHeld", true},
					 OtherTerminal{"OutputRunning", false}),
			 CaseName());

// The key comes while Ctrl+S holds the output of the other terminal that
// the prompt is on, so the newline that ends the prompt's line waits for
// it. The keys' terminal gets its modes back meanwhile, not once the other
// terminal's output goes on.
TEST_F(Terminal, AKeyWhileThePromptsTerminalIsHeldPutsTheModesBackAtOnce)
{
	Pty other;
	Shell shell(pty.slave(), Job::foreground, {}, {}, other.slave());
	ASSERT_TRUE(other.read_until(prompt_start)) << other.screen();
	ASSERT_TRUE(output_held_by_ctrl_s(other));
	pty.type("k");
	bool put_back = false;
	for (int i = 0; i < 200 && !put_back; i++) {
		put_back = modes_as_before();
		if (!put_back)
			std::this_thread::sleep_for(10ms);
	}
	EXPECT_TRUE(put_back) << "the modes wait for the other terminal's output";
	other.type("\x11");
	EXPECT_PRED1(testing::ExitedWithCode(0), shell.status());
	EXPECT_TRUE(modes_as_before());
}

// Output is stopped by Ctrl+S before the prompt, and a stop signal comes
// just before the prompt's write: the job must stop at once, not once
// Ctrl+Q lets the write through. After fg and Ctrl+Q the prompt shows and
// one key ends the wait.
TEST_F(Terminal, AStopJustBeforeAHeldPromptStopsTheJob)
{
	if (raise_setting[0] == '\0')
		GTEST_SKIP() << "no library can be preloaded into the program here";
	pty.type("\x13");
	Shell shell(
		pty.slave(), Job::stops_in_the_foreground,
		preloaded(raise_setting, {"RAISE_AT=prompt:before:" + std::to_string(SIGTSTP)}));
	ASSERT_EQ(shell.news(), News::stopped) << "not stopped while the prompt was held";
	EXPECT_TRUE(modes_as_before()) << "terminal not restored while stopped";
	shell.order(Order::fg);
	// The wait drops the keys typed before its prompt, and a Ctrl+Q that the
	// terminal has not yet taken in goes with them: it is typed until output
	// goes on.
	bool shown = false;
	for (int i = 0; i < 20 && !shown; i++) {
		pty.type("\x11");
		shown = pty.read_until(prompt_start, 500ms);
	}
	ASSERT_TRUE(shown) << pty.screen();
	pty.type("k");
	EXPECT_PRED1(testing::ExitedWithCode(0), shell.status());
	EXPECT_TRUE(modes_as_before());
}

// In the background the program leaves the terminal to the shell, also with
// SIGTTOU ignored, so that nothing would stop it, and sleeps there between
// its looks at the foreground group. The shell's fg makes it the
// foreground job, and sends SIGCONT only where it has stopped, as every
// shell's fg does: a running job gets none. It prompts then, and one key
// ends the wait.
struct Background {
	const char *name;
	Job how;
	// Signals the job starts with ignored: with SIGTTIN too, nothing can
	// stop it in the background, and it finds the foreground by itself.
	std::vector<int> ignored = {};
	// The default actions of SIGTTOU and SIGTTIN made to ignore them, as the
	// system has it for a PID namespace's init: the program's own stops are
	// discarded while the terminal refuses it, and it must not spin.
	bool stops_discarded = false;
	friend void PrintTo(const Background &c, std::ostream *os) { *os << c.name; }
};

class InTheBackground : public Terminal, public testing::WithParamInterface<Background> {};

TEST_P(InTheBackground, LeavesTheTerminalAloneUntilInTheForeground)
{
	std::vector<std::string> env;
	if (GetParam().stops_discarded) {
		if (raise_setting[0] == '\0')
			GTEST_SKIP() << "no library can be preloaded into the program here";
		env = preloaded(raise_setting, {"IGNORED_BY_DEFAULT=" + std::to_string(SIGTTOU) +
						"," + std::to_string(SIGTTIN)});
	}
	Shell shell(pty.slave(), GetParam().how, env, GetParam().ignored);
	ASSERT_EQ(shell.news(), News::in_the_background);
	// Past its start, which takes a while under an emulator.
	std::this_thread::sleep_for(300ms);
	EXPECT_TRUE(idles(shell.job(), 500ms)) << "in the background";
	EXPECT_FALSE(pty.read_until(prompt_start, 100ms)) << "prompted in the background";
	EXPECT_TRUE(modes_as_before()) << "changed the terminal in the background";
	shell.order(Order::fg);
	auto fg = std::chrono::steady_clock::now();
	ASSERT_TRUE(pty.read_until(prompt_start))
		<< "no prompt in the foreground: " << pty.screen();
	// It looks at the foreground group about once a second at most.
	EXPECT_LT(std::chrono::steady_clock::now() - fg, 3s) << "the prompt came long after fg";
	pty.type("k");
	EXPECT_PRED1(testing::ExitedWithCode(0), shell.status());
	EXPECT_TRUE(modes_as_before());
}

INSTANTIATE_TEST_SUITE_P(
	, InTheBackground,
	testing::Values(
		Background{"SigttouIgnored", Job::background_then_fg},
		Background{"SigttouAtItsDefault", Job::background_then_fg_sigttou_default},
		Background{"SigttouAndSigttinIgnored", Job::background_then_fg, {SIGTTIN}},
		Background{"StopsDiscarded", Job::background_then_fg_sigttou_default, {}, true}),
	CaseName());

// Started in the background, with SIGTTOU at its default, the job needs the
// terminal, and job control stops it, as it stops every terminal program:
// the terminal refuses the change of modes and sends SIGTTOU to the whole
// process group. A job of several processes, as ( times-table; echo after )
// &, stops only as a whole so: the shell waits for its subshell, which a
// stop of the program alone leaves running, and a shell's fg sends no
// SIGCONT to a running job. The terminal is left as it was; after fg the
// program prompts, and one key ends it and the job.
struct NeedsTheTerminal {
	const char *name;
	Job how;
	const char *after; // what the job writes once the program has ended
	friend void PrintTo(const NeedsTheTerminal &c, std::ostream *os) { *os << c.name; }
};

class InTheBackgroundTheJob : public Terminal,
			      public testing::WithParamInterface<NeedsTheTerminal> {};

TEST_P(InTheBackgroundTheJob, IsStoppedByJobControlUntilFg)
{
	const NeedsTheTerminal &c = GetParam();
	Shell shell(pty.slave(), c.how);
	ASSERT_EQ(shell.news(), News::in_the_background);
	ASSERT_EQ(shell.news(), News::stopped) << "the job was not stopped in the background";
	pty.read_until("\x01", 100ms);
	EXPECT_EQ(pty.screen().find(prompt_start), std::string::npos)
		<< "prompted in the background";
	EXPECT_TRUE(modes_as_before()) << "changed the terminal in the background";
	shell.order(Order::fg);
	ASSERT_TRUE(pty.read_until(prompt_start)) << "no prompt after fg: " << pty.screen();
	pty.type("k");
	EXPECT_PRED1(testing::ExitedWithCode(0), shell.status());
	EXPECT_TRUE(pty.read_until(c.after, 1s)) << pty.screen();
	EXPECT_TRUE(modes_as_before());
	EXPECT_EQ(pty.unread_input(), 0);
}

INSTANTIATE_TEST_SUITE_P(
	, InTheBackgroundTheJob,
	testing::Values(NeedsTheTerminal{"TheProgramAlone", Job::background_until_it_stops, ""},
			NeedsTheTerminal{"ASubshellAndTheProgram",
					 Job::subshell_in_the_background_until_it_stops,
					 "after\r\n"}),
	CaseName());

// Under stty tostop, the terminal lets only its foreground group write. A
// job in the background whose keys come from another terminal, which job
// control does not reach, still writes its prompt on the shell's terminal:
// that refuses the write, and job control stops the job, as it stops an
// echo there. The keys' terminal has its modes back while the job is
// stopped. After fg the prompt shows, and a key on the keys' terminal ends
// the wait.
TEST_F(Terminal, UnderTostopAPromptFromTheBackgroundStopsTheJob)
{
	struct termios tostop = before;
	tostop.c_lflag |= TOSTOP;
	ASSERT_EQ(tcsetattr(pty.slave(), TCSANOW, &tostop), 0);
	Pty keys;
	const struct termios keys_before = keys.modes();
	Shell shell(pty.slave(), Job::background_until_it_stops, {}, {}, -1, keys.slave());
	ASSERT_EQ(shell.news(), News::in_the_background);
	ASSERT_EQ(shell.news(), News::stopped) << "not stopped by its prompt: " << pty.screen();
	pty.read_until("\x01", 100ms);
	EXPECT_EQ(pty.screen().find(prompt_start), std::string::npos)
		<< "prompted in the background";
	EXPECT_TRUE(same_modes(keys.modes(), keys_before))
		<< "the keys' terminal was not put back at the stop";
	shell.order(Order::fg);
	ASSERT_TRUE(pty.read_until(prompt_start)) << "no prompt after fg: " << pty.screen();
	keys.type("k");
	EXPECT_PRED1(testing::ExitedWithCode(0), shell.status());
	EXPECT_TRUE(same_modes(keys.modes(), keys_before));
	EXPECT_EQ(keys.unread_input(), 0);
}

// The program is stopped, and the shell runs another program on the
// terminal, in that program's own modes, while the job goes on in the
// background. Ended there, the job must leave the other program's modes
// alone. That holds when the stop comes during the wait, and when it comes
// just before the wait changes the modes.
struct Elsewhere {
	const char *name;
	bool stops_itself; // just before the mode change; else by the test's SIGSTOP
	bool as_the_waits; // the other program's modes are the same as the wait's
	friend void PrintTo(const Elsewhere &c, std::ostream *os) { *os << c.name; }
};

class UnderAnotherProgram : public Terminal, public testing::WithParamInterface<Elsewhere> {};

TEST_P(UnderAnotherProgram, TheBackgroundJobLeavesItsModesAlone)
{
	std::vector<std::string> env;
	if (GetParam().stops_itself) {
		if (raise_setting[0] == '\0')
			GTEST_SKIP() << "no library can be preloaded into the program here";
		env = preloaded(raise_setting,
				{"RAISE_AT=mode-change:before:" + std::to_string(SIGSTOP)});
	}
	Shell shell(pty.slave(),
		    GetParam().as_the_waits ? Job::stopped_then_bg_under_another_wait
					    : Job::stopped_then_bg,
		    env);
	if (!GetParam().stops_itself) {
		ASSERT_TRUE(pty.read_until(prompt_start)) << pty.screen();
		kill(shell.job(), SIGSTOP);
	}
	ASSERT_EQ(shell.news(), News::in_the_background);
	std::size_t shown = pty.screen().size();
	const struct termios other = another_programs_modes(before, GetParam().as_the_waits);
	std::this_thread::sleep_for(300ms);
	pty.read_until("\x01", 100ms);
	EXPECT_TRUE(same_modes(pty.modes(), other)) << "changed the modes from the background";
	EXPECT_EQ(pty.screen().find(prompt_start, shown), std::string::npos)
		<< "prompted in the background";
	kill(shell.job(), SIGTERM);
	kill(shell.job(), SIGCONT);
	EXPECT_PRED1(testing::ExitedWithCode(shell_exit::killed_by(SIGTERM)), shell.status());
	EXPECT_TRUE(same_modes(pty.modes(), other)) << "put its modes back over another's";
}

INSTANTIATE_TEST_SUITE_P(, UnderAnotherProgram,
			 testing::Values(Elsewhere{"StoppedDuringTheWait", false, false},
					 Elsewhere{"StoppedJustBeforeTheModeChange", true, false},
					 Elsewhere{"UnderModesThatMatchTheWaits", false, true}),
			 CaseName());

// A stop signal, then at once SIGCONT, both while the prompt is written: the
// continue cancels the stop, and the job must not stop for good.
TEST_F(Terminal, AContinueRightAfterAStopLeavesTheJobRunning)
{
	if (raise_setting[0] == '\0')
		GTEST_SKIP() << "no library can be preloaded into the program here";
	Shell shell(pty.slave(), Job::foreground,
		    preloaded(raise_setting, {"RAISE_AT=prompt:before:" + std::to_string(SIGTSTP) +
					      "," + std::to_string(SIGCONT)}));
	ASSERT_TRUE(pty.read_until(prompt_start)) << pty.screen();
	std::this_thread::sleep_for(200ms);
	pty.type("k");
	EXPECT_PRED1(testing::ExitedWithCode(0), shell.status())
		<< shell_exit::job_stopped << ": the job stopped";
	EXPECT_TRUE(modes_as_before());
}

// A Ctrl+Z, and a signal that comes while the program acts on it, just
// before it puts the terminal's modes back: SIGCONT, as when a shell's fg
// comes at once, or SIGSTOP, after which the shell's fg sends SIGCONT. A
// stop signal that is generated after such a SIGCONT throws it away, and
// the job would stop for good, or stop again after the fg. One continue
// must leave the job running, and a key then ends the wait.
struct ContinueInTheStop {
	const char *name;
	int signal; // raised just before the restore
	bool stops; // the signal stops the job, and the shell's fg continues it
	friend void PrintTo(const ContinueInTheStop &c, std::ostream *os) { *os << c.name; }
};

class OneContinue : public Terminal, public testing::WithParamInterface<ContinueInTheStop> {};

TEST_P(OneContinue, LeavesTheJobRunning)
{
	if (raise_setting[0] == '\0')
		GTEST_SKIP() << "no library can be preloaded into the program here";
	const ContinueInTheStop &c = GetParam();
	Shell shell(
		pty.slave(), Job::stops_in_the_foreground,
		preloaded(raise_setting, {"RAISE_AT=restore:before:" + std::to_string(c.signal)}));
	ASSERT_EQ(prompts_shown(pty, 1), 1u) << pty.screen();
	std::this_thread::sleep_for(100ms);
	pty.type("\x1a");
	if (c.stops) {
		ASSERT_EQ(shell.news(), News::stopped) << "not stopped by SIGSTOP";
		shell.order(Order::fg);
	}
	// Until the wait is back in single-key mode, a key typed in canonical
	// mode is dropped with the keys typed before a prompt: a key is typed
	// each half second until the job ends or stops. The first comes once
	// the program has had the time to act on the Ctrl+Z, so that the two
	// do not come together.
	for (int i = 0; i < 20; i++) {
		auto end = std::chrono::steady_clock::now() + 500ms;
		while (!shell.has_news() && std::chrono::steady_clock::now() < end)
			pty.read_until("\x01", 20ms);
		if (shell.has_news())
			break;
		pty.type("k");
	}
	ASSERT_NE(shell.news(), News::stopped)
		<< (c.stops ? "stopped again after fg: a second fg was needed"
			    : "stopped for good: the SIGCONT was lost");
	EXPECT_PRED1(testing::ExitedWithCode(0), shell.status());
	EXPECT_TRUE(modes_as_before());
}

INSTANTIATE_TEST_SUITE_P(
	, OneContinue,
	testing::Values(ContinueInTheStop{"SigcontJustBeforeTheRestore", SIGCONT, false},
			ContinueInTheStop{"SigstopJustBeforeTheRestore", SIGSTOP, true}),
	CaseName());

// Stop signals as fast as they can be sent, for a second; then one key
// ends the wait. In an orphaned process group, as the program on its own
// terminal is, the system discards each stop and only the handler sees it;
// under a shell's job control each stop is real and the shell continues it.
struct Burst {
	const char *name;
	bool job_control;
	friend void PrintTo(const Burst &c, std::ostream *os) { *os << c.name; }
};

class BurstOfStops : public Terminal, public testing::WithParamInterface<Burst> {};

TEST_P(BurstOfStops, LeavesTheWaitToOneKey)
{
	if (!GetParam().job_control) {
		auto child = waiting(options());
		ASSERT_TRUE(child);
		auto end = std::chrono::steady_clock::now() + 1s;
		while (std::chrono::steady_clock::now() < end && !child->wait_for(0ms))
			for (int i = 0; i < 100; i++)
				kill(child->pid(), SIGTSTP);
		ASSERT_FALSE(child->wait_for(300ms)) << "ended by the stops";
		pty.type("k");
		EXPECT_PRED1(testing::ExitedWithCode(0), child->wait());
	} else {
		Shell shell(pty.slave(), Job::burst_of_stops);
		ASSERT_TRUE(pty.read_until(prompt_start)) << pty.screen();
		shell.order(Order::send_stops);
		// Each stop brings a prompt; the screen is read so that none blocks.
		while (!shell.has_news())
			pty.read_until("\x01", 20ms);
		ASSERT_EQ(shell.news(), News::running);
		pty.read_until("\x01", 100ms);
		pty.type("k");
		EXPECT_PRED1(testing::ExitedWithCode(0), shell.status());
	}
	EXPECT_TRUE(modes_as_before());
}

INSTANTIATE_TEST_SUITE_P(, BurstOfStops,
			 testing::Values(Burst{"OrphanedGroup", false}, Burst{"JobControl", true}),
			 CaseName());

// A SIGCONT that comes just after a SIGTSTP, before the program has acted
// on the stop, must leave the job running. Where the program catches the
// stop signal and raises it again, a SIGCONT sent but not yet delivered at
// that raise is thrown away, and the job stays stopped for good. Where the
// system shows the pending stop without taking it, the stop stays the
// system's own until it stops the program, and the SIGCONT discards it.
TEST_F(Terminal, ContinuesRightAfterStopsNeverLeaveTheJobStopped)
{
	if (!program_sees_pending_stops)
		GTEST_SKIP()
			<< "this program catches its stops: a SIGCONT just after one may be lost";
	Shell shell(pty.slave(), Job::stop_and_continue_pairs);
	ASSERT_TRUE(pty.read_until(prompt_start)) << pty.screen();
	shell.order(Order::send_stops);
	// Each stop brings a prompt; the screen is read so that none blocks.
	while (!shell.has_news())
		pty.read_until("\x01", 20ms);
	auto [left_stopped, pairs] = shell.pairs_left_stopped();
	EXPECT_EQ(left_stopped, 0) << left_stopped << " of " << pairs
				   << " pairs of SIGTSTP and SIGCONT left the job stopped";
	pty.read_until("\x01", 100ms);
	pty.type("k");
	EXPECT_PRED1(testing::ExitedWithCode(0), shell.status());
	EXPECT_TRUE(modes_as_before());
}

// A signal raised by the program's own thread just before or just after one
// of its calls: the change of modes, the flush of keys typed before the
// prompt, the prompt's write, the sleep, the read of a key's byte, and the
// restore. A signal that ends the program ends it, the terminal put back;
// a stop, which the system discards in the program's orphaned group, leaves
// the wait to one key. So does a signal whose default is to ignore it, as
// some systems have it for signals that end the program on others. Each
// case fails unless the signal was raised at its moment.
struct Moment {
	std::string name;
	std::string call; // as RAISE_AT has it, with the call's count where it is not the first
	bool before;
	int signal;
	bool ends;
	bool ignored_by_default = false;
	std::string typed = "k"; // the key that ends the wait
	friend void PrintTo(const Moment &c, std::ostream *os) { *os << c.name; }
};

std::vector<Moment> moments()
{
	std::vector<Moment> all;
	struct {
		const char *call, *name;
	} calls[] = {{"group-look", "GroupLook"},
		     {"modes-look", "ModesLook"},
		     {"mode-change", "ModeChange"},
		     {"flush", "Flush"},
		     {"prompt", "Prompt"},
		     {"sleep", "Sleep"},
		     {"read", "Read"},
		     {"restore", "Restore"}};
	for (auto call : calls)
		for (bool before : {true, false})
			for (int sig : {SIGTSTP, SIGTERM}) {
				std::string name = std::string(sig == SIGTSTP ? "Stop" : "End") +
						   (before ? "Before" : "After") + call.name;
				all.push_back({name, call.call, before, sig, sig == SIGTERM});
			}
	all.push_back({"IgnoredByDefaultBeforeSleep", "sleep", true, SIGUSR1, false, true});
	// The read of an arrow's last byte, the third read.
	all.push_back({"EndBeforeTheThirdRead", "read#3", true, SIGTERM, true, false, "\x1b[A"});
	all.push_back({"StopBeforeTheThirdRead", "read#3", true, SIGTSTP, false, false, "\x1b[A"});
	return all;
}

class SignalAt : public Terminal, public testing::WithParamInterface<Moment> {};

TEST_P(SignalAt, EndsTheProgramOrLeavesTheWaitToOneKey)
{
	if (raise_setting[0] == '\0')
		GTEST_SKIP() << "no library can be preloaded into the program here";
	const Moment &m = GetParam();
	Options o = options();
	o.out = {Stream::null};
	o.env = preloaded(raise_setting,
			  {"RAISE_AT=" + m.call + (m.before ? ":before:" : ":after:") +
			   std::to_string(m.signal)});
	if (m.ignored_by_default)
		o.env.push_back("IGNORED_BY_DEFAULT=" + std::to_string(m.signal));
	Child child(o);
	for (int i = 0; i < 200 && !child.wait_for(0ms); i++)
		if (pty.read_until(prompt_start, 50ms))
			break;
	std::this_thread::sleep_for(200ms);
	pty.type(m.typed);
	int status = child.wait();
	if (m.ends) {
		EXPECT_PRED1(testing::KilledBySignal(m.signal), status);
	} else {
		EXPECT_PRED1(testing::ExitedWithCode(0), status);
		EXPECT_EQ(pty.unread_input(), 0) << "some of the key was left";
	}
	EXPECT_TRUE(modes_as_before());
}

INSTANTIATE_TEST_SUITE_P(, SignalAt, testing::ValuesIn(moments()), CaseName());

// The same moments for a stop, with the program a job under a shell's job
// control, where the stop is real: the shell gets the terminal back in its
// own modes. After fg, a stop that came before the key brings the prompt
// again and one key ends the wait; one that came with the key or after it
// ends the program with no other key.
struct StopMoment {
	std::string name;
	std::string call;
	bool before;
	bool with_the_key; // the stop comes as the key is read, or after it
	friend void PrintTo(const StopMoment &c, std::ostream *os) { *os << c.name; }
};

std::vector<StopMoment> stop_moments()
{
	std::vector<StopMoment> all;
	struct {
		const char *call, *name;
		bool with_the_key;
	} calls[] = {{"group-look", "GroupLook", false},
		     {"modes-look", "ModesLook", false},
		     {"mode-change", "ModeChange", false},
		     {"flush", "Flush", false},
		     {"prompt", "Prompt", false},
		     {"sleep", "Sleep", false},
		     {"read", "Read", true},
		     {"restore", "Restore", true}};
	// The sleep returns only once a byte or a signal has come: just after
	// it, the stop comes with the key.
	for (auto call : calls)
		for (bool before : {true, false})
			all.push_back({std::string(before ? "Before" : "After") + call.name,
				       call.call, before,
				       call.with_the_key ||
					       (!before && std::strcmp(call.call, "sleep") == 0)});
	return all;
}

class StopAt : public Terminal, public testing::WithParamInterface<StopMoment> {};

TEST_P(StopAt, GivesTheShellItsModesAndWaitsOnAfterFg)
{
	if (raise_setting[0] == '\0')
		GTEST_SKIP() << "no library can be preloaded into the program here";
	const StopMoment &m = GetParam();
	Shell shell(pty.slave(), Job::stops_in_the_foreground,
		    preloaded(raise_setting,
			      {"RAISE_AT=" + m.call + (m.before ? ":before:" : ":after:") +
			       std::to_string(SIGTSTP)}));
	if (m.with_the_key) {
		ASSERT_EQ(prompts_shown(pty, 1), 1u) << pty.screen();
		std::this_thread::sleep_for(100ms);
		pty.type("k");
	}
	ASSERT_EQ(shell.news(), News::stopped) << "not stopped";
	EXPECT_TRUE(modes_as_before()) << "the shell did not get its modes back";
	pty.read_until("\x01", 100ms);
	std::size_t prompts = prompts_shown(pty, 0);
	shell.order(Order::fg);
	if (!m.with_the_key) {
		ASSERT_EQ(prompts_shown(pty, prompts + 1), prompts + 1)
			<< "no prompt after fg: " << pty.screen();
		pty.type("k");
	}
	EXPECT_PRED1(testing::ExitedWithCode(0), shell.status());
	EXPECT_EQ(prompts_shown(pty, 0), m.with_the_key ? prompts : prompts + 1)
		<< "prompted after the key: " << pty.screen();
	EXPECT_TRUE(modes_as_before());
	EXPECT_EQ(pty.unread_input(), 0);
}

INSTANTIATE_TEST_SUITE_P(, StopAt, testing::ValuesIn(stop_moments()), CaseName());

} // namespace
