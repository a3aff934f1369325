// The wait on a terminal: where the prompt goes, what one key is, when there
// is no wait, and that the wait holds when others share the terminal.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "case_name.h"
#include "child.h"
#include "files.h"
#include "job_control_shell.h"
#include "process.h"
#include "program.h"
#include "rest_of_key_time.h"
#include "target.h"
#include "terminal_fixture.h"

namespace {

struct Keys {
	const char *name;
	std::string typed;
	int left; // bytes that must stay for whoever reads next
	friend void PrintTo(const Keys &c, std::ostream *os) { *os << c.name; }
};

class OneKey : public Terminal, public testing::WithParamInterface<Keys> {};

// Standard output goes to a file, the rest to the terminal, as when a user
// keeps the table.
TEST_P(OneKey, EndsTheWaitAndIsAllThatIsTaken)
{
	std::FILE *file = std::tmpfile();
	ASSERT_NE(file, nullptr);
	Options o = options();
	o.out = Stream::of(fileno(file));
	Child child(o);

	ASSERT_TRUE(pty.read_until(prompt_start)) << pty.screen();
	EXPECT_EQ(contents(fileno(file)), expected_table())
		<< "the table must be out before the wait";
	EXPECT_FALSE(child.wait_for(200ms)) << "ended before any key";
	pty.type(GetParam().typed);
	int status = child.wait();

	EXPECT_PRED1(testing::ExitedWithCode(0), status);
	EXPECT_EQ(contents(fileno(file)), expected_table()) << "the prompt must not go there";
	const std::string ended = std::string(prompt_start) + "\r\n";
	EXPECT_TRUE(pty.read_until(ended, 1s)) << "the prompt's line must be ended";
	EXPECT_EQ(pty.screen(), ended) << "the key must not be echoed";
	EXPECT_TRUE(modes_as_before());
	EXPECT_EQ(pty.unread_input(), GetParam().left);
	std::fclose(file);
}

INSTANTIATE_TEST_SUITE_P(
	, OneKey,
	testing::Values(Keys{"Letter", "q", 0}, Keys{"Enter", "\r", 0}, Keys{"Up", "\x1b[A", 0},
			Keys{"F5", "\x1b[15~", 0}, Keys{"Escape", "\x1b", 0},
			Keys{"AltX", "\x1bx", 0}, Keys{"Utf8Letter", "\xc3\xbc", 0},
			Keys{"TwoKeysAtOnce", "ab", 1}, Keys{"KeyThenArrow", "a\x1b[B", 3},
			// 30 bytes of a sequence that never ends: the
			// key ends at its 16th.
			Keys{"OverLongSequence", "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;", 14}),
	CaseName());

// Input flags of the terminal's found modes that would change a key's
// bytes on their way to the wait: the wait turns them off, and puts them
// back at the end. ISTRIP would cut é to the two keys C and ), leaving the
// ) for the shell; IGNCR would drop Enter, and the wait would never end;
// PARMRK, with parity errors not ignored, would double the byte 0xff and
// leave one for the shell; EXTPROC would make Ctrl+C a plain key.
struct InputFlag {
	const char *name;
	tcflag_t iflag_on, iflag_off, lflag_on;
	std::string typed;
	int signal; // the signal the key ends the program by; 0 to end it with 0
	friend void PrintTo(const InputFlag &c, std::ostream *os) { *os << c.name; }
};

class FlagThatBreaksAKey : public Terminal, public testing::WithParamInterface<InputFlag> {};

TEST_P(FlagThatBreaksAKey, IsOffForTheWaitAndPutBack)
{
	const InputFlag &c = GetParam();
	if (c.lflag_on != 0 && program_in_strict_posix)
		GTEST_SKIP() << "the program is built to POSIX alone, which has no EXTPROC";
	struct termios found = before;
	found.c_iflag |= c.iflag_on;
	found.c_iflag &= ~c.iflag_off;
	found.c_lflag |= c.lflag_on;
	ASSERT_EQ(tcsetattr(pty.slave(), TCSANOW, &found), 0);
	auto child = waiting(options());
	ASSERT_TRUE(child);
	std::this_thread::sleep_for(100ms);
	pty.type(c.typed);
	auto status = child->wait_for(5s);
	ASSERT_TRUE(status) << "the key did not end the wait";
	if (c.signal == 0) {
		EXPECT_PRED1(testing::ExitedWithCode(0), *status);
	} else {
		EXPECT_PRED1(testing::KilledBySignal(c.signal), *status);
	}
	EXPECT_EQ(pty.unread_input(), 0) << "some of the key was left for the shell";
	EXPECT_TRUE(same_modes(pty.modes(), found)) << "the modes found were not put back";
}

// EXTPROC where the system has it.
std::vector<InputFlag> input_flags()
{
	std::vector<InputFlag> all = {{"Istrip", ISTRIP, 0, 0, "\xc3\xa9", 0},
				      {"Igncr", IGNCR, 0, 0, "\r", 0},
				      {"Parmrk", PARMRK, IGNPAR, 0, "\xff", 0}};
#ifdef EXTPROC
	all.push_back({"Extproc", 0, 0, EXTPROC, "\x03", SIGINT});
#endif
	return all;
}

INSTANTIATE_TEST_SUITE_P(, FlagThatBreaksAKey, testing::ValuesIn(input_flags()), CaseName());

// A key's bytes may come apart, as over a slow line. An arrow whose rest
// comes well within the time the rest of a key may take is still one key.
struct Pieces {
	const char *name;
	std::vector<std::string> typed; // each a third of that time after the one before
	friend void PrintTo(const Pieces &c, std::ostream *os) { *os << c.name; }
};

class KeyInPieces : public Terminal, public testing::WithParamInterface<Pieces> {};

TEST_P(KeyInPieces, IsOneKeyWhenEachPieceComesInTime)
{
	auto child = waiting(options());
	ASSERT_TRUE(child);
	for (std::size_t i = 0; i < GetParam().typed.size(); i++) {
		if (i > 0)
			std::this_thread::sleep_for(rest_of_key / 3);
		pty.type(GetParam().typed[i]);
	}
	auto status = child->wait_for(6 * rest_of_key);
	ASSERT_TRUE(status) << "still waiting well after the key";
	EXPECT_PRED1(testing::ExitedWithCode(0), *status);
	// A piece that came once the wait was over is echoed in the modes put
	// back.
	pty.read_until("\x01", 100ms);
	EXPECT_EQ(pty.screen(), std::string(prompt_start) + "\r\n") << "the key was split";
	EXPECT_EQ(pty.unread_input(), 0);
	EXPECT_TRUE(modes_as_before());
}

INSTANTIATE_TEST_SUITE_P(, KeyInPieces,
			 testing::Values(Pieces{"UpWithAGap", {"\x1b", "[A"}},
					 Pieces{"F5WithGaps", {"\x1b", "[1", "5~"}}),
			 CaseName());

// The first byte of a longer key, with nothing after it: a lone Escape, or
// the lone first byte of a letter. It is a key of its own once the time
// that the rest of a key may take has passed, and not before: the wait
// ends, with its closing newline, no sooner than that and well before
// twice that.
struct LoneStart {
	const char *name;
	std::string typed;
	friend void PrintTo(const LoneStart &c, std::ostream *os) { *os << c.name; }
};

class LoneStartOfAKey : public Terminal, public testing::WithParamInterface<LoneStart> {};

TEST_P(LoneStartOfAKey, IsAKeyOnceItsRestIsOverdue)
{
	auto child = waiting(options());
	ASSERT_TRUE(child);
	const auto typed = std::chrono::steady_clock::now();
	pty.type(GetParam().typed);
	const bool ended = pty.read_until(std::string(prompt_start) + "\r\n", 2 * rest_of_key);
	const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
		std::chrono::steady_clock::now() - typed);
	EXPECT_TRUE(ended) << "still waiting " << waited.count() << " ms after the key, "
			   << "with the rest of a key due after " << rest_of_key.count() << " ms";
	EXPECT_GE(waited, rest_of_key)
		<< "ended after " << waited.count() << " ms, before the rest of the key was due";
	EXPECT_PRED1(testing::ExitedWithCode(0), child->wait());
	EXPECT_EQ(pty.screen(), std::string(prompt_start) + "\r\n");
	EXPECT_EQ(pty.unread_input(), 0);
	EXPECT_TRUE(modes_as_before());
}

INSTANTIATE_TEST_SUITE_P(, LoneStartOfAKey,
			 testing::Values(LoneStart{"LoneEscape", "\x1b"},
					 LoneStart{"LoneFirstByteOfALetter", "\xc3"}),
			 CaseName());

TEST_F(Terminal, KeysPressedBeforeThePromptDoNotEndTheWait)
{
	pty.type("early");
	ASSERT_TRUE(pty.read_until("early")) << "the terminal has not taken the keys yet";
	Child child(options());
	ASSERT_TRUE(pty.read_until(prompt_start)) << pty.screen();
	EXPECT_FALSE(child.wait_for(300ms)) << "ended by a key typed before the prompt";
	pty.type("k");
	EXPECT_PRED1(testing::ExitedWithCode(0), child.wait());
}

// Ctrl+S holds the prompt, on the keys' terminal or on another one that
// standard error is, and a key is typed meanwhile: it came before the
// prompt showed, so once output goes on it does not end the wait.
struct HeldPrompt {
	const char *name;
	bool on_another_terminal;
	friend void PrintTo(const HeldPrompt &c, std::ostream *os) { *os << c.name; }
};

class KeysTypedWhileThePromptIsHeld : public Terminal,
				      public testing::WithParamInterface<HeldPrompt> {};

TEST_P(KeysTypedWhileThePromptIsHeld, DoNotEndTheWait)
{
	Pty other;
	Pty &prompts_on = GetParam().on_another_terminal ? other : pty;
	ASSERT_TRUE(output_held_by_ctrl_s(prompts_on));
	Options o = options();
	o.out = {Stream::null};
	if (GetParam().on_another_terminal)
		o.err = Stream::of(other.slave());
	Child child(o);
	// In single-key mode means the prompt comes next.
	for (int i = 0; i < 1000 && (pty.modes().c_lflag & ICANON) != 0; i++)
		std::this_thread::sleep_for(5ms);
	std::this_thread::sleep_for(200ms);
	pty.type("a");
	for (int i = 0; i < 1000 && pty.unread_input() == 0; i++)
		std::this_thread::sleep_for(5ms);
	ASSERT_EQ(pty.unread_input(), 1) << "the terminal has not taken the key";
	// A Ctrl+Q that the terminal has not taken in before a flush of the keys
	// goes with them: it is typed until output goes on.
	bool shown = false;
	for (int i = 0; i < 20 && !shown; i++) {
		prompts_on.type("\x11");
		shown = prompts_on.read_until(prompt_start, 500ms);
	}
	ASSERT_TRUE(shown) << "no prompt once output went on: " << prompts_on.screen();
	EXPECT_FALSE(child.wait_for(300ms)) << "ended by a key typed while the prompt was held";
	EXPECT_EQ(pty.unread_input(), 0) << "the key typed while the prompt was held was kept";
	pty.type("k");
	EXPECT_PRED1(testing::ExitedWithCode(0), child.wait());
	EXPECT_TRUE(modes_as_before());
	EXPECT_EQ(pty.unread_input(), 0);
}

INSTANTIATE_TEST_SUITE_P(, KeysTypedWhileThePromptIsHeld,
			 testing::Values(HeldPrompt{"OnItsTerminal", false},
					 HeldPrompt{"OnAnotherTerminal", true}),
			 CaseName());

// The key has ended the wait, and Ctrl+S holds the newline that closes the
// prompt's line. What is typed then, with the modes back, is for the shell:
// it is still there once output goes on.
TEST_F(Terminal, KeysTypedWhileTheClosingNewlineIsHeldAreLeftForTheShell)
{
	auto child = waiting(options());
	ASSERT_TRUE(child);
	ASSERT_TRUE(output_held_by_ctrl_s(pty));
	pty.type("k");
	for (int i = 0; i < 1000 && !modes_as_before(); i++)
		std::this_thread::sleep_for(5ms);
	ASSERT_TRUE(modes_as_before()) << "the modes were not put back at the key";
	pty.type("ls\r");
	for (int i = 0; i < 1000 && pty.unread_input() < 3; i++)
		std::this_thread::sleep_for(5ms);
	ASSERT_EQ(pty.unread_input(), 3) << "the terminal has not taken the line";
	ASSERT_FALSE(child->wait_for(100ms)) << "the newline was not held";
	pty.type("\x11");
	EXPECT_PRED1(testing::ExitedWithCode(0), child->wait());
	EXPECT_EQ(pty.unread_input(), 3) << "dropped the line typed for the shell";
}

// The table cannot be written, and the user who opened a window for it
// must still read why: the message, then the prompt, and a wait that one
// key ends with status 1.
TEST_F(Terminal, AfterAWriteErrorStillPromptsAndWaits)
{
	int full = open_full_device();
	if (full < 0)
		GTEST_SKIP() << "no /dev/full here";
	Options o = options();
	o.out = Stream::of(full);
	Child child(o);
	close(full);
	const std::string said = "times-table: write error: No space left on device\r\n";
	ASSERT_TRUE(pty.read_until(said + prompt_start)) << pty.screen();
	EXPECT_FALSE(child.wait_for(200ms)) << "ended before any key";
	pty.type("k");
	EXPECT_PRED1(testing::ExitedWithCode(1), child.wait());
	EXPECT_TRUE(modes_as_before());
}

// Standard error is not the terminal: closed, as by 2>&-, or /dev/null.
// The prompt goes nowhere then, and one key still ends the wait. No
// descriptor the program opens may take standard error's number, where the
// prompt would show after all.
struct NoErrorStream {
	const char *name;
	Stream err;
	friend void PrintTo(const NoErrorStream &c, std::ostream *os) { *os << c.name; }
};

class ErrorStream : public Terminal, public testing::WithParamInterface<NoErrorStream> {};

TEST_P(ErrorStream, NotOnTheTerminalMeansNoPromptAndOneKeyEndsTheWait)
{
	Options o = options();
	o.out = {Stream::null};
	o.err = GetParam().err;
	Child child(o);
	// In single-key mode means the prompt would come next.
	for (int i = 0; i < 1000 && (pty.modes().c_lflag & ICANON) != 0; i++)
		std::this_thread::sleep_for(5ms);
	ASSERT_EQ(pty.modes().c_lflag & ICANON, 0u) << "no wait";
	EXPECT_FALSE(pty.read_until(prompt_start, 300ms)) << "prompted: " << pty.screen();
	pty.type("k");
	EXPECT_PRED1(testing::ExitedWithCode(0), child.wait());
	EXPECT_TRUE(modes_as_before());
	EXPECT_EQ(pty.unread_input(), 0);
}

INSTANTIATE_TEST_SUITE_P(, ErrorStream,
			 testing::Values(NoErrorStream{"Closed", {Stream::closed}},
					 NoErrorStream{"DevNull", {Stream::null}}),
			 CaseName());

// Standard output into a pipe or a socket: whoever reads it decides when the
// user is done, so the program leaves the terminal alone.
struct Reader {
	const char *name;
	int (*connect)(int ends[2]);
	friend void PrintTo(const Reader &c, std::ostream *os) { *os << c.name; }
};

class OutputToAReader : public Terminal, public testing::WithParamInterface<Reader> {};

TEST_P(OutputToAReader, MeansNoWaitAndAnUntouchedTerminal)
{
	int ends[2];
	ASSERT_EQ(GetParam().connect(ends), 0);
	pty.type("k\n"); // a wait would take it, a change of modes would flush it
	ASSERT_TRUE(pty.read_until("k\r\n")) << "the terminal has not taken the keys yet";
	Options o = options();
	o.out = Stream::of(ends[1]);
	Child child(o);
	close(ends[1]);
	auto status = child.wait_for(5s);
	ASSERT_TRUE(status) << "still waiting";
	EXPECT_PRED1(testing::ExitedWithCode(0), *status);

	std::string table;
	char buf[512];
	for (ssize_t n; (n = read(ends[0], buf, sizeof buf)) > 0;)
		table.append(buf, static_cast<std::size_t>(n));
	close(ends[0]);
	EXPECT_EQ(table, expected_table());
	EXPECT_FALSE(pty.read_until(prompt_start, 100ms)) << pty.screen();
	EXPECT_TRUE(modes_as_before());
	EXPECT_EQ(pty.unread_input(), 2);
}

int make_pipe(int ends[2])
{
	return pipe(ends);
}

int make_socket(int ends[2])
{
	return socketpair(AF_UNIX, SOCK_STREAM, 0, ends);
}

INSTANTIATE_TEST_SUITE_P(, OutputToAReader,
			 testing::Values(Reader{"Pipe", make_pipe}, Reader{"Socket", make_socket}),
			 CaseName());

// The pager and the program once fought over the terminal's modes, and the
// shell came back without echo.
TEST_F(Terminal, IntoAPagerLeavesTheTerminalAsItWas)
{
	if (less_program[0] == '\0')
		GTEST_SKIP() << "less was not found when the tests were configured";
	Options o = options();
	o.command = {"/bin/sh", "-c", std::string("\"$@\" | ") + less_program, "sh"};
	for (const char *const *word = program_command; *word != nullptr; word++)
		o.command.emplace_back(*word);
	o.env = {"TERM=xterm", "LESS=", "LESSOPEN=", "LESSHISTFILE=-"};
	Child child(o);
	ASSERT_TRUE(pty.read_until("9*9=81")) << pty.screen();
	EXPECT_EQ(pty.screen().find(prompt_start), std::string::npos) << pty.screen();
	pty.type("q");
	EXPECT_PRED1(testing::ExitedWithCode(0), child.wait());
	EXPECT_TRUE(modes_as_before());
}

// Standard input a terminal opened non-blocking, as a shared descriptor may
// be left: the wait still waits, and without spinning.
TEST_F(Terminal, NonBlockingWaitsWithoutSpinningForAKey)
{
	int in = reopened(O_NONBLOCK);
	ASSERT_GE(in, 0);
	Options o = options();
	o.in = Stream::of(in);
	auto child = waiting(o);
	ASSERT_TRUE(child);
	EXPECT_TRUE(waits_idly(*child, 500ms));
	pty.type("k");
	EXPECT_PRED1(testing::ExitedWithCode(0), child->wait());
	EXPECT_TRUE(modes_as_before());
	close(in);
}

// The terminal goes away during the wait, and the program was started to
// ignore the signal that says so: the terminal now reads as empty for
// good, and the wait must end rather than go on looking at it. The program
// may be the terminal's session leader, or a job under a shell, which is
// the session leader in its place.
struct HangUp {
	const char *name;
	bool as_a_job;
	friend void PrintTo(const HangUp &c, std::ostream *os) { *os << c.name; }
};

class HangUpWithSighupIgnored : public Terminal, public testing::WithParamInterface<HangUp> {};

TEST_P(HangUpWithSighupIgnored, EndsTheWait)
{
	if (GetParam().as_a_job) {
		Shell shell(pty.slave(), Job::foreground, {}, {SIGHUP});
		ASSERT_TRUE(pty.read_until(prompt_start)) << pty.screen();
		pty.hang_up();
		EXPECT_PRED1(testing::ExitedWithCode(0), shell.status());
		return;
	}
	Options o = options();
	o.ignored = {SIGHUP};
	auto child = waiting(o);
	ASSERT_TRUE(child);
	pty.hang_up();
	auto status = child->wait_for(5s);
	ASSERT_TRUE(status) << "still waiting on a terminal that hung up";
	EXPECT_PRED1(testing::ExitedWithCode(0), *status);
}

INSTANTIATE_TEST_SUITE_P(, HangUpWithSighupIgnored,
			 testing::Values(HangUp{"SessionLeader", false},
					 HangUp{"JobUnderAShell", true}),
			 CaseName());

// Another process reads the same terminal, as a pager or an editor does, in
// its own modes; it is in read before the key comes, so it takes the key.
struct SharedTerminal {
	const char *name;
	bool non_blocking; // the program's standard input
	friend void PrintTo(const SharedTerminal &c, std::ostream *os) { *os << c.name; }
};

class KeyTakenByAnother : public Terminal, public testing::WithParamInterface<SharedTerminal> {};

// Waits until pid sleeps in a read of fd, up to the timeout; whether it
// came to. Where the system does not tell, a pause gives it the time.
bool comes_to_read(pid_t pid, int fd, std::chrono::milliseconds timeout)
{
	auto end = std::chrono::steady_clock::now() + timeout;
	for (;;) {
		std::optional<bool> asleep = sleeps_in_read(pid, fd);
		if (!asleep) {
			std::this_thread::sleep_for(200ms);
			return true;
		}
		if (*asleep)
			return true;
		if (std::chrono::steady_clock::now() >= end)
			return false;
		std::this_thread::sleep_for(1ms);
	}
}

TEST_P(KeyTakenByAnother, KeepsTheWaitAndASignalStillEndsIt)
{
	int in = reopened(GetParam().non_blocking ? O_NONBLOCK : 0);
	ASSERT_GE(in, 0);
	Options o = options();
	o.in = Stream::of(in);
	auto child = waiting(o);
	ASSERT_TRUE(child);

	int tell[2];
	ASSERT_EQ(pipe(tell), 0);
	std::fflush(nullptr);
	pid_t other = fork();
	if (other == 0) {
		struct termios t;
		tcgetattr(pty.slave(), &t);
		t.c_cc[VMIN] = 1;
		tcsetattr(pty.slave(), TCSANOW, &t);
		char c = 'r';
		(void)write(tell[1], &c, 1);
		_exit(read(pty.slave(), &c, 1) == 1 && write(tell[1], &c, 1) == 1 ? 0 : 1);
	}
	close(tell[1]);
	char c = '\0';
	ASSERT_EQ(read(tell[0], &c, 1), 1);
	EXPECT_TRUE(comes_to_read(other, pty.slave(), 10s))
		<< "the other reader never slept in its read";
	pty.type("k");
	// Had the program taken the key, the other would wait for good.
	if (!readable_within(tell[0], 10s))
		kill(other, SIGKILL);
	EXPECT_EQ(read(tell[0], &c, 1), 1);
	EXPECT_EQ(c, 'k') << "the other reader did not get the key";
	waitpid(other, nullptr, 0);
	close(tell[0]);

	EXPECT_FALSE(child->wait_for(300ms)) << "ended without a key of its own";
	EXPECT_TRUE(ends_by(*child, SIGTERM, "", 1s));
	close(in);
}

// Another process reads the same terminal without blocking, as fast as it
// can, while keys come one at a time with no pause between them: it takes
// most of them. The wait must never end without a key of its own. Each run
// counts the keys: the other reader's, and those left once the program has
// ended, by a key or by SIGTERM once the keys stop.
TEST_F(Terminal, SpinningReadersNeverEndTheWaitWithoutAKeyOfItsOwn)
{
	constexpr int readers = 1;
	// The fault this shows came in about one run of a hundred.
	auto end = std::chrono::steady_clock::now() + 20s;
	for (int run = 0; run < 1000 && std::chrono::steady_clock::now() < end && !HasFailure();
	     run++) {
		Pty shared;
		Options o = options();
		o.pty_slave = shared.slave();
		auto child = waiting(o, shared);
		ASSERT_TRUE(child);

		// Each reader says when it is reading, hands on what it takes, and
		// ends at a line end.
		int got[2];
		ASSERT_EQ(pipe(got), 0);
		std::fflush(nullptr);
		pid_t other[readers];
		for (pid_t &pid : other) {
			pid = fork();
			if (pid == 0) {
				int fd = open(ttyname(shared.slave()),
					      O_RDWR | O_NOCTTY | O_NONBLOCK);
				if (write(got[1], "r", 1) != 1)
					_exit(1);
				for (char c = '\0'; c != '\n';)
					if (read(fd, &c, 1) == 1 && write(got[1], &c, 1) != 1)
						_exit(1);
				_exit(0);
			}
		}
		close(got[1]);
		for (int ready = 0; ready < readers;) {
			char c;
			ASSERT_EQ(read(got[0], &c, 1), 1);
			ready += c == 'r';
		}
		int sent = 0;
		for (; sent < 500 && !child->wait_for(0ms); sent++)
			shared.type("x");
		bool by_a_key = static_cast<bool>(child->wait_for(100ms));
		if (!by_a_key)
			kill(child->pid(), SIGTERM);
		int status = child->wait();
		shared.type(std::string(readers, '\n'));
		int taken_by_others = 0;
		for (char c; read(got[0], &c, 1) == 1;)
			taken_by_others += c == 'x';
		for (pid_t pid : other)
			waitpid(pid, nullptr, 0);
		close(got[0]);

		if (by_a_key) {
			EXPECT_PRED1(testing::ExitedWithCode(0), status);
			EXPECT_EQ(sent - taken_by_others, 1)
				<< "run " << run << ": keys the program took";
		} else {
			EXPECT_PRED1(testing::KilledBySignal(SIGTERM), status);
			EXPECT_EQ(sent - taken_by_others, 0)
				<< "run " << run << ": keys the program took";
		}
	}
}

INSTANTIATE_TEST_SUITE_P(, KeyTakenByAnother,
			 testing::Values(SharedTerminal{"Blocking", false},
					 SharedTerminal{"NonBlocking", true}),
			 CaseName());

// The terminal is the program's standard input but not its controlling
// terminal, so it has no foreground group for the program: the wait goes on
// as on any terminal.
TEST_F(Terminal, NotTheControllingTerminalStillWaitsForAKey)
{
	Options o;
	o.in = o.err = Stream::of(pty.slave());
	o.out = {Stream::null};
	Child child(o);
	ASSERT_TRUE(pty.read_until(prompt_start)) << pty.screen();
	EXPECT_FALSE(child.wait_for(200ms)) << "ended before any key";
	pty.type("k");
	EXPECT_PRED1(testing::ExitedWithCode(0), child.wait());
	EXPECT_TRUE(modes_as_before());
}

// Standard input is the master side of a pseudo-terminal, which isatty
// counts as a terminal. It is no controlling terminal, yet tcgetpgrp gives
// 0 there, the foreground group of a slave that no session has. The wait
// must sleep there too, not prompt again and again, and a signal ends it.
TEST(MasterSide, AsInputWaitsIdlyAndASignalEndsIt)
{
	int master = posix_openpt(O_RDWR | O_NOCTTY);
	ASSERT_GE(master, 0);
	Options o;
	o.in = Stream::of(master);
	o.out = o.err = {Stream::null};
	Child child(o);
	std::this_thread::sleep_for(200ms);
	EXPECT_TRUE(waits_idly(child, 500ms));
	kill(child.pid(), SIGTERM);
	auto status = child.wait_for(5s);
	ASSERT_TRUE(status) << "a SIGTERM did not end it";
	EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << *status;
	close(master);
}

// Another program in the program's own job, such as a pager that ends, sets
// the terminal's modes under the wait, and no signal says so. The wait
// notices at the next byte, not by looking on a timer: until then it
// neither changes the modes nor prompts again. One key typed then still
// ends the wait, and nothing typed is left for the shell. Where the other
// program's modes are canonical, that key comes as a line. The modes left
// are the other program's. The other may set the shell's modes, or change
// a single field of the wait's: any field counts.
struct ModesSet {
	const char *name;
	void (*change)(struct termios *waits, const struct termios &shells);
	std::string typed; // the key, as the other program's modes let it come
	// Typed with the key, for the shell: a canonical line as long as the
	// wait's reads of a line, then the shell's, is no more than that line.
	std::string for_the_shell = "";
	friend void PrintTo(const ModesSet &c, std::ostream *os) { *os << c.name; }
};

class ModesSetUnderTheWait : public Terminal, public testing::WithParamInterface<ModesSet> {};

TEST_P(ModesSetUnderTheWait, AreTakenAgain)
{
	auto child = waiting(options());
	ASSERT_TRUE(child);
	// Asleep by then, waiting for a key: the modes are set under that wait.
	std::this_thread::sleep_for(100ms);
	struct termios other = pty.modes();
	GetParam().change(&other, before);
	ASSERT_EQ(tcsetattr(pty.slave(), TCSANOW, &other), 0);
	std::this_thread::sleep_for(300ms);
	EXPECT_FALSE(pty.read_until(std::string(prompt_start) + "\r\n" + prompt_start, 100ms))
		<< "prompted again with no key: " << pty.screen();
	EXPECT_TRUE(same_modes(pty.modes(), other)) << "changed the modes with no key";
	pty.type(GetParam().typed + GetParam().for_the_shell);
	EXPECT_PRED1(testing::ExitedWithCode(0), child->wait());
	EXPECT_TRUE(same_modes(pty.modes(), other))
		<< "the other program's modes were not put back";
	EXPECT_EQ(pty.unread_input(), static_cast<int>(GetParam().for_the_shell.size()));
}

void the_shells(struct termios *modes, const struct termios &shells)
{
	*modes = shells;
}

// Ctrl+S and Ctrl+Q no longer stop and start output, or now do.
void only_ixon(struct termios *modes, const struct termios &)
{
	modes->c_iflag ^= IXON;
}

// Ctrl+G in place of Ctrl+C.
void only_vintr(struct termios *modes, const struct termios &)
{
	modes->c_cc[VINTR] = '\x07';
}

INSTANTIATE_TEST_SUITE_P(, ModesSetUnderTheWait,
			 testing::Values(ModesSet{"TheShells", the_shells, "k\r"},
					 ModesSet{"TheShellsWithALineOfSixteenBytes", the_shells,
						  "abcdefghijklmno\r", "ls\r"},
					 ModesSet{"TheShellsWithALongLine", the_shells,
						  std::string(40, 'k') + "\r"},
					 ModesSet{"OnlyInputFlags", only_ixon, "k"},
					 ModesSet{"OnlyASpecialCharacter", only_vintr, "k"}),
			 CaseName());

// Another program in the job changes one field of the wait's modes alone,
// and the wait may look at the modes only once a key comes. That key still
// ends the wait, with nothing left for the shell, and the modes left are the
// other program's: the output and the control flags count as much as the
// rest.
struct OneField {
	const char *name;
	void (*change)(struct termios *modes);
	friend void PrintTo(const OneField &c, std::ostream *os) { *os << c.name; }
};

class OneFieldSetUnderTheWait : public Terminal, public testing::WithParamInterface<OneField> {};

TEST_P(OneFieldSetUnderTheWait, IsKeptAtTheEnd)
{
	auto child = waiting(options());
	ASSERT_TRUE(child);
	struct termios other = pty.modes();
	GetParam().change(&other);
	ASSERT_EQ(tcsetattr(pty.slave(), TCSANOW, &other), 0);
	ASSERT_TRUE(same_modes(pty.modes(), other)) << "the terminal did not keep the change";
	// A wait that looks at the modes on a timer prompts again first; the
	// key must not come before that prompt, which drops the keys so far.
	auto end = std::chrono::steady_clock::now() + 1s;
	while (pty.screen().find(prompt_start, pty.screen().find(prompt_start) + 1) ==
		       std::string::npos &&
	       std::chrono::steady_clock::now() < end)
		pty.read_until("\x01", 20ms);
	std::this_thread::sleep_for(50ms);
	pty.type("k");
	EXPECT_PRED1(testing::ExitedWithCode(0), child->wait());
	EXPECT_TRUE(same_modes(pty.modes(), other))
		<< "the other program's modes were not put back";
	EXPECT_EQ(pty.unread_input(), 0);
}

// Carriage return and line feed for each line feed written, or not.
void only_onlcr(struct termios *modes)
{
	modes->c_oflag ^= ONLCR;
}

// The line hangs up as it is last closed, or not.
void only_hupcl(struct termios *modes)
{
	modes->c_cflag ^= HUPCL;
}

INSTANTIATE_TEST_SUITE_P(, OneFieldSetUnderTheWait,
			 testing::Values(OneField{"OnlyOutputFlags", only_onlcr},
					 OneField{"OnlyControlFlags", only_hupcl}),
			 CaseName());

// Another program sets its modes under the wait, and an Escape comes in
// them. Before the rest of the key, that program sets the wait's own modes
// again. The claim was given up at the Escape: the key ends the wait, and
// the modes stay as that program left them, not the ones the wait found.
// A SIGSTOP just before the sleep for the rest holds the wait meanwhile.
TEST_F(Terminal, ModesSetUnderTheWaitAreLeftWhenTheyMatchItsOwnAgain)
{
	if (raise_setting[0] == '\0')
		GTEST_SKIP() << "no library can be preloaded into the program here";
	Options o = options();
	o.env = preloaded(raise_setting, {"RAISE_AT=sleep#2:before:" + std::to_string(SIGSTOP)});
	auto child = waiting(o);
	ASSERT_TRUE(child);
	std::this_thread::sleep_for(100ms);
	const struct termios waits = pty.modes();
	struct termios other = waits;
	other.c_iflag ^= IXON;
	ASSERT_EQ(tcsetattr(pty.slave(), TCSANOW, &other), 0);
	std::this_thread::sleep_for(100ms);
	pty.type("\x1b");
	ASSERT_TRUE(child->stops_within(10s)) << "not stopped before the rest of the key";
	ASSERT_EQ(tcsetattr(pty.slave(), TCSANOW, &waits), 0);
	pty.type("[A");
	kill(child->pid(), SIGCONT);
	EXPECT_PRED1(testing::ExitedWithCode(0), child->wait());
	EXPECT_TRUE(same_modes(pty.modes(), waits)) << "put back the modes found before";
	EXPECT_EQ(pty.screen().find(std::string(prompt_start) + "\r\n" + prompt_start),
		  std::string::npos)
		<< "prompted again: " << pty.screen();
	EXPECT_EQ(pty.unread_input(), 0);
}

// A terminal that keeps echo on, whatever a program asks: the modes it
// reports back are never single-key mode. Reported alike twice in a row,
// they are taken as the wait's own: it prompts once, and one key ends it.
// Taken anew each time, they would keep the wait from ever prompting.
TEST_F(Terminal, ATerminalThatKeepsEchoOnStillPromptsOnceForOneKey)
{
	if (raise_setting[0] == '\0')
		GTEST_SKIP() << "no library can be preloaded into the program here";
	Options o = options();
	o.env = preloaded(raise_setting, {"KEEPS_ECHO=1"});
	auto child = waiting(o);
	ASSERT_TRUE(child);
	pty.type("k");
	EXPECT_PRED1(testing::ExitedWithCode(0), child->wait());
	const std::string screen = pty.screen();
	EXPECT_EQ(screen.find(prompt_start, screen.find(prompt_start) + 1), std::string::npos)
		<< "prompted again: " << screen;
	EXPECT_EQ(pty.unread_input(), 0);
	EXPECT_TRUE(modes_as_before());
}

// The BSDs' and macOS's terminal drivers set PENDIN themselves as canonical
// mode is turned on, and clear it at the next look at input: a flag that
// no program set is no new modes. One prompt, one key, and the modes put
// back are those the wait found. Linux stores the flag and leaves it alone,
// which lets a test set it as such a driver would.
#ifdef PENDIN
TEST_F(Terminal, AFlagThatTheDriverSetsIsNoNewModes)
{
	if (program_in_strict_posix)
		GTEST_SKIP() << "the program is built to POSIX alone, which has no PENDIN";
	auto child = waiting(options());
	ASSERT_TRUE(child);
	struct termios driver = pty.modes();
	driver.c_lflag ^= PENDIN;
	ASSERT_EQ(tcsetattr(pty.slave(), TCSANOW, &driver), 0);
	// The key then wakes a sleeping wait, which looks at the modes as it wakes.
	std::this_thread::sleep_for(300ms);
	pty.type("k");
	EXPECT_PRED1(testing::ExitedWithCode(0), child->wait());
	EXPECT_EQ(pty.screen().find(std::string(prompt_start) + "\r\n"), std::string::npos)
		<< "prompted again: " << pty.screen();
	EXPECT_TRUE(modes_as_before());
}
#endif

} // namespace
