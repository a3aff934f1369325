// Whose the terminal is: job control decides, not the modes the wait finds.
// A job continued in the background leaves the terminal to whoever has it,
// even when a stop came at the worst moment; a key is whole across a stop
// that the system discards; the prompt shows on a terminal that another
// program left non-blocking.

#include <chrono>
#include <csignal>
#include <cstddef>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "case_name.h"
#include "child.h"
#include "job_control_shell.h"
#include "program.h"
#include "pty.h"
#include "rest_of_key_time.h"
#include "target.h"
#include "terminal_fixture.h"

namespace {

// How often text shows on the screen from pos on.
int times_shown(const std::string &screen, const std::string &text, std::size_t pos = 0)
{
	int n = 0;
	for (pos = screen.find(text, pos); pos != std::string::npos;
	     pos = screen.find(text, pos + text.size()))
		n++;
	return n;
}

// Reads the terminal until text shows from pos on, or the timeout passes;
// whether it came.
bool shows_from(Pty &pty, const std::string &text, std::size_t pos,
		std::chrono::milliseconds timeout)
{
	auto end = std::chrono::steady_clock::now() + timeout;
	while (times_shown(pty.screen(), text, pos) == 0) {
		if (std::chrono::steady_clock::now() >= end)
			return false;
		pty.read_until("\x01", 20ms);
	}
	return true;
}

// A stop that no handler sees, SIGSTOP, at one moment of the wait. The
// shell takes the terminal back, another program sets its modes there
// while the job is stopped, and the job is continued in the background.
struct StopThenBackground {
	const char *name;
	const char *raise_at; // the moment, as RAISE_AT names it; else sent once the prompt shows
	bool as_the_waits;    // the other program's modes are the same as the wait's
	bool key_first;       // a key is typed first, so that the stop comes after it
	friend void PrintTo(const StopThenBackground &c, std::ostream *os) { *os << c.name; }
};

class ContinuedInTheBackground : public Terminal,
				 public testing::WithParamInterface<StopThenBackground> {};

// The job must leave the other program's modes alone, not prompt, and not
// throw away what the user types for the shell; a SIGTERM then ends it
// with the modes still the other program's.
TEST_P(ContinuedInTheBackground, LeavesTheTerminalToWhoeverHasIt)
{
	const StopThenBackground &c = GetParam();
	std::vector<std::string> env;
	if (c.raise_at[0] != '\0') {
		if (raise_setting[0] == '\0')
			GTEST_SKIP() << "no library can be preloaded into the program here";
		env = preloaded(raise_setting, {std::string("RAISE_AT=") + c.raise_at + ":" +
						std::to_string(SIGSTOP)});
	}
	Shell shell(pty.slave(),
		    c.as_the_waits ? Job::stopped_under_another_wait_then_bg
				   : Job::stopped_under_another_then_bg,
		    env);
	if (c.raise_at[0] == '\0' || c.key_first) {
		ASSERT_TRUE(pty.read_until(prompt_start)) << pty.screen();
		std::this_thread::sleep_for(100ms);
	}
	if (c.key_first)
		pty.type("k");
	if (c.raise_at[0] == '\0')
		kill(shell.job(), SIGSTOP);
	ASSERT_EQ(shell.news(), News::stopped);
	const struct termios other = another_programs_modes(before, c.as_the_waits);
	pty.read_until("\x01", 100ms);
	std::size_t shown = pty.screen().size();
	// Typed ahead for the shell while the job is stopped. Linux drops the
	// input that the terminal has not yet taken in on any flush, also on
	// one that it then refuses from the background: the job goes on only
	// once the terminal holds the keys.
	pty.type("ls");
	for (int i = 0; i < 1000 && pty.unread_input() != 2; i++)
		std::this_thread::sleep_for(5ms);
	ASSERT_EQ(pty.unread_input(), 2) << "the terminal did not take the keys in";
	shell.order(Order::bg);
	ASSERT_EQ(shell.news(), News::in_the_background);
	std::this_thread::sleep_for(300ms);
	pty.read_until("\x01", 100ms);
	EXPECT_TRUE(same_modes(pty.modes(), other)) << "changed the modes from the background";
	EXPECT_EQ(pty.unread_input(), 2) << "threw away the keys typed for the shell";
	EXPECT_EQ(times_shown(pty.screen(), prompt_start, shown), 0)
		<< "prompted in the background";
	kill(shell.job(), SIGTERM);
	kill(shell.job(), SIGCONT);
	EXPECT_PRED1(testing::ExitedWithCode(shell_exit::killed_by(SIGTERM)), shell.status());
	EXPECT_TRUE(same_modes(pty.modes(), other)) << "put its modes back over another's";
}

INSTANTIATE_TEST_SUITE_P(
	, ContinuedInTheBackground,
	testing::Values(
		// Equal modes are no sign that the terminal is still the wait's.
		StopThenBackground{"UnderModesThatMatchTheWaits", "", true, false},
		// The modes it reads back after its change are the other's.
		StopThenBackground{"JustAfterTheModeChange", "mode-change:after", false, false},
		StopThenBackground{"JustBeforeTheFlush", "flush:before", false, false},
		StopThenBackground{"JustBeforeTheRestore", "restore:before", false, true}),
	CaseName());

// SIGSTOP during the wait, under a shell that leaves the terminal in the
// job's modes when the job stops, as dash and busybox ash do; then the job
// is continued in the background, by the shell's bg or by kill -CONT, and
// made the foreground job. Taking the terminal anew, the wait finds the
// single-key mode that it set itself: those are no modes to put back, and
// the shell's own, found first, must be the ones left at the end, or the
// shell's commands run without echo and without canonical input.
struct ContinuedThenFg {
	const char *name;
	bool by_bg; // the shell's bg continues the job; else kill -CONT
	friend void PrintTo(const ContinuedThenFg &c, std::ostream *os) { *os << c.name; }
};

class UnderAShellThatLeavesTheModes : public Terminal,
				      public testing::WithParamInterface<ContinuedThenFg> {};

TEST_P(UnderAShellThatLeavesTheModes, TheShellGetsItsModesBackAfterFg)
{
	Shell shell(pty.slave(), Job::stopped_leaving_its_modes);
	ASSERT_TRUE(pty.read_until(prompt_start)) << pty.screen();
	std::this_thread::sleep_for(100ms);
	kill(shell.job(), SIGSTOP);
	ASSERT_EQ(shell.news(), News::stopped);
	if (GetParam().by_bg) {
		shell.order(Order::bg);
		ASSERT_EQ(shell.news(), News::in_the_background);
	} else {
		kill(shell.job(), SIGCONT);
	}
	// Long enough for the job to find itself in the background.
	std::this_thread::sleep_for(300ms);
	pty.read_until("\x01", 100ms);
	std::size_t shown = pty.screen().size();
	shell.order(Order::fg);
	ASSERT_TRUE(shows_from(pty, prompt_start, shown, 5s)) << "no prompt after fg";
	std::this_thread::sleep_for(100ms);
	pty.type("k");
	EXPECT_PRED1(testing::ExitedWithCode(0), shell.status());
	EXPECT_TRUE(modes_as_before()) << "left the shell its own single-key mode";
	EXPECT_EQ(pty.unread_input(), 0);
}

INSTANTIATE_TEST_SUITE_P(, UnderAShellThatLeavesTheModes,
			 testing::Values(ContinuedThenFg{"ContinuedByBg", true},
					 ContinuedThenFg{"ContinuedByKill", false}),
			 CaseName());

// The job stopped by SIGSTOP, another wait's modes set meanwhile, the job
// continued in the background and then brought back by fg. The terminal
// then has exactly the wait's own single-key modes, as a SIGSTOP leaves
// them under a shell that does not put its own back: the modes put back,
// at a Ctrl+Z after fg and at the end, are those the wait found first.
struct BroughtBack {
	const char *name;
	bool stop_after_fg; // Ctrl+Z, and fg again, before the key
	friend void PrintTo(const BroughtBack &c, std::ostream *os) { *os << c.name; }
};

class BroughtBackByFg : public Terminal, public testing::WithParamInterface<BroughtBack> {};

TEST_P(BroughtBackByFg, UnderItsOwnModesPutsBackThoseFoundFirst)
{
	Shell shell(pty.slave(), Job::stopped_under_another_wait_then_bg_then_fg);
	ASSERT_TRUE(pty.read_until(prompt_start)) << pty.screen();
	std::this_thread::sleep_for(100ms);
	kill(shell.job(), SIGSTOP);
	ASSERT_EQ(shell.news(), News::stopped);
	shell.order(Order::bg);
	ASSERT_EQ(shell.news(), News::in_the_background);
	std::this_thread::sleep_for(300ms);
	pty.read_until("\x01", 100ms);
	std::size_t shown = pty.screen().size();
	shell.order(Order::fg);
	// A wait that takes the terminal anew prompts again first.
	shows_from(pty, prompt_start, shown, 1s);
	std::this_thread::sleep_for(100ms);
	if (GetParam().stop_after_fg) {
		pty.type("\x1a");
		ASSERT_EQ(shell.news(), News::stopped) << "not stopped by Ctrl+Z";
		EXPECT_TRUE(modes_as_before()) << "the shell did not get the modes found first";
		pty.read_until("\x01", 100ms);
		shown = pty.screen().size();
		shell.order(Order::fg);
		ASSERT_TRUE(shows_from(pty, prompt_start, shown, 5s)) << "no prompt after fg";
		std::this_thread::sleep_for(100ms);
	}
	pty.type("k");
	EXPECT_PRED1(testing::ExitedWithCode(0), shell.status());
	EXPECT_TRUE(modes_as_before()) << "the modes put back are not those found first";
	EXPECT_EQ(pty.unread_input(), 0);
}

INSTANTIATE_TEST_SUITE_P(, BroughtBackByFg,
			 testing::Values(BroughtBack{"ThenAKey", false},
					 BroughtBack{"ThenControlZAndAKey", true}),
			 CaseName());

// A SIGSTOP just after the wait sets single-key mode, before it reads the
// modes back, under a shell that sets its own modes at each stop, as bash
// does. Read back after fg, the shell's canonical modes are not the wait's:
// its claim is lost, and it takes the terminal anew. Taken for its own, no
// key would make the terminal readable, and the job would hang.
TEST_F(Terminal, AStopBeforeTheModesAreReadBackLosesTheClaim)
{
	if (raise_setting[0] == '\0')
		GTEST_SKIP() << "no library can be preloaded into the program here";
	Shell shell(pty.slave(), Job::stops_in_the_foreground_setting_its_modes,
		    preloaded(raise_setting,
			      {"RAISE_AT=mode-change:after:" + std::to_string(SIGSTOP)}));
	ASSERT_EQ(shell.news(), News::stopped);
	EXPECT_TRUE(modes_as_before());
	shell.order(Order::fg);
	ASSERT_TRUE(pty.read_until(prompt_start)) << "no prompt after fg: " << pty.screen();
	for (int i = 0; i < 100 && (pty.modes().c_lflag & ICANON) != 0; i++)
		std::this_thread::sleep_for(50ms);
	ASSERT_EQ(pty.modes().c_lflag & ICANON, 0u)
		<< "the wait took the shell's canonical modes for its single-key mode";
	pty.type("k");
	EXPECT_PRED1(testing::ExitedWithCode(0), shell.status());
	EXPECT_TRUE(modes_as_before());
	EXPECT_EQ(pty.unread_input(), 0);
}

// A Ctrl+Z that comes after the wait's last look for a stop and before its
// read, while another reader has taken the byte that woke the wait: the
// job must stop at once, not at the next key, and wait on after fg. A
// SIGSTOP just before the read holds the program while the test takes the
// byte; once continued, the program gets the Ctrl+Z's SIGTSTP.
TEST_F(Terminal, AStopJustBeforeAReadWhoseByteIsGoneStopsTheJob)
{
	if (raise_setting[0] == '\0')
		GTEST_SKIP() << "no library can be preloaded into the program here";
	Shell shell(pty.slave(), Job::stops_in_the_foreground,
		    preloaded(raise_setting, {"RAISE_AT=read:before:" + std::to_string(SIGSTOP) +
					      "," + std::to_string(SIGTSTP)}));
	ASSERT_TRUE(pty.read_until(prompt_start)) << pty.screen();
	pty.type("x");
	ASSERT_EQ(shell.news(), News::stopped);
	int other = reopened(O_NONBLOCK);
	ASSERT_GE(other, 0);
	char taken = '\0';
	EXPECT_EQ(read(other, &taken, 1), 1);
	EXPECT_EQ(taken, 'x') << "the byte that woke the wait was not there to take";
	close(other);
	shell.order(Order::fg);

	auto end = std::chrono::steady_clock::now() + 2s;
	while (!shell.has_news() && std::chrono::steady_clock::now() < end)
		std::this_thread::sleep_for(10ms);
	ASSERT_TRUE(shell.has_news()) << "the job did not stop without a key";
	ASSERT_EQ(shell.news(), News::stopped);
	std::size_t shown = pty.screen().size();
	shell.order(Order::fg);
	EXPECT_TRUE(shows_from(pty, prompt_start, shown, 5s)) << "no wait after fg";
	pty.type("k");
	EXPECT_PRED1(testing::ExitedWithCode(0), shell.status());
	EXPECT_TRUE(modes_as_before());
}

// Another program left the terminal's shared open file description
// non-blocking, and the terminal's output is stopped, as by Ctrl+S, when
// the prompt is written: the prompt must show once output goes on, and the
// line end after it once a key ends the wait.
TEST_F(Terminal, NonBlockingWithOutputStoppedStillShowsThePrompt)
{
	ASSERT_EQ(fcntl(pty.slave(), F_SETFL, fcntl(pty.slave(), F_GETFL) | O_NONBLOCK), 0);
	pty.type("\x13");
	Options o = options();
	o.out = {Stream::null};
	Child child(o);
	// In single-key mode means the prompt comes next.
	for (int i = 0; i < 1000 && (pty.modes().c_lflag & ICANON) != 0; i++)
		std::this_thread::sleep_for(5ms);
	std::this_thread::sleep_for(200ms);
	ASSERT_FALSE(child.wait_for(0ms)) << "ended by itself";
	EXPECT_TRUE(waits_idly(child, 300ms));
	pty.type("\x11");
	EXPECT_TRUE(pty.read_until(prompt_start, 2s)) << "no prompt: " << pty.screen();
	pty.type("k");
	EXPECT_PRED1(testing::ExitedWithCode(0), child.wait());
	pty.read_until("\x01", 100ms);
	EXPECT_EQ(times_shown(pty.screen(), prompt_start), 1);
	EXPECT_NE(pty.screen().find(". . . \r\n"), std::string::npos) << pty.screen();
	EXPECT_TRUE(modes_as_before());
}

// Standard output is the terminal opened non-blocking, as another program
// may leave a shared one, and Ctrl+S holds the terminal's output as the
// program starts. The table waits for the terminal to take it, without
// spinning; once output goes on it shows whole, then the prompt, and the
// program ends with 0.
TEST_F(Terminal, NonBlockingHeldAtStartStillShowsTheWholeTable)
{
	int out = reopened(O_NONBLOCK);
	ASSERT_GE(out, 0);
	ASSERT_TRUE(output_held_by_ctrl_s(pty));
	Options o = options();
	o.out = Stream::of(out);
	Child child(o);
	close(out);
	std::this_thread::sleep_for(200ms);
	ASSERT_FALSE(child.wait_for(0ms)) << "ended by itself";
	EXPECT_TRUE(waits_idly(child, 300ms));
	pty.type("\x11");
	ASSERT_TRUE(pty.read_until(prompt_start)) << pty.screen();
	std::string table;
	for (char c : expected_table())
		table += c == '\n' ? std::string("\r\n") : std::string(1, c);
	EXPECT_NE(pty.screen().find(table + prompt_start), std::string::npos) << pty.screen();
	std::this_thread::sleep_for(100ms);
	pty.type("k");
	EXPECT_PRED1(testing::ExitedWithCode(0), child.wait());
	EXPECT_TRUE(modes_as_before());
}

// In the program's orphaned group on a terminal of its own, a stop comes
// while Ctrl+S holds the prompt. The system discards the stop, and the
// prompt must show once output goes on, once. A typed Ctrl+Z lets output
// go on itself, as any signal key does where Ctrl+S stops it; a SIGTSTP
// sent by kill leaves it stopped until Ctrl+Q.
struct HeldPromptStop {
	const char *name;
	std::string typed; // the keys that send the stop; else sent by kill
	friend void PrintTo(const HeldPromptStop &c, std::ostream *os) { *os << c.name; }
};

class StopWhileThePromptIsHeld : public Terminal,
				 public testing::WithParamInterface<HeldPromptStop> {};

TEST_P(StopWhileThePromptIsHeld, IsDiscardedAndThePromptShows)
{
	pty.type("\x13");
	Options o = options();
	o.out = {Stream::null};
	Child child(o);
	// In single-key mode means the prompt comes next.
	for (int i = 0; i < 1000 && (pty.modes().c_lflag & ICANON) != 0; i++)
		std::this_thread::sleep_for(5ms);
	std::this_thread::sleep_for(200ms);
	ASSERT_FALSE(child.wait_for(0ms)) << "ended by itself";
	if (GetParam().typed.empty())
		kill(child.pid(), SIGTSTP);
	else
		pty.type(GetParam().typed);
	ASSERT_FALSE(child.wait_for(200ms)) << "ended by the stop";
	// A Ctrl+Q that the terminal has not taken in before a flush of the keys
	// goes with them: it is typed until output goes on.
	bool shown = false;
	for (int i = 0; i < 20 && !shown; i++) {
		pty.type("\x11");
		shown = pty.read_until(prompt_start, 500ms);
	}
	ASSERT_TRUE(shown) << "no prompt once output went on: " << pty.screen();
	std::this_thread::sleep_for(100ms);
	pty.type("k");
	EXPECT_PRED1(testing::ExitedWithCode(0), child.wait());
	pty.read_until("\x01", 100ms);
	EXPECT_EQ(times_shown(pty.screen(), prompt_start), 1) << pty.screen();
	EXPECT_TRUE(modes_as_before());
}

INSTANTIATE_TEST_SUITE_P(, StopWhileThePromptIsHeld,
			 testing::Values(HeldPromptStop{"ControlZ", "\x1a"},
					 HeldPromptStop{"Sigtstp", ""}),
			 CaseName());

// A stop that the system discards, as it does in an orphaned process group
// like the program's on a terminal of its own, during the wait: the prompt
// stays as it is, with no second one, and the bytes of a key already read
// stay part of it, so that the rest completes it.
struct DiscardedStop {
	const char *name;
	std::string before; // typed before the stop
	std::string after;  // typed a third of the rest of a key's time after it
	friend void PrintTo(const DiscardedStop &c, std::ostream *os) { *os << c.name; }
};

class StopDiscarded : public Terminal, public testing::WithParamInterface<DiscardedStop> {};

TEST_P(StopDiscarded, LeavesThePromptAndTheKeySoFar)
{
	const DiscardedStop &c = GetParam();
	auto child = waiting(options());
	ASSERT_TRUE(child);
	std::this_thread::sleep_for(100ms);
	pty.type(c.before);
	std::this_thread::sleep_for(5ms);
	kill(child->pid(), SIGTSTP);
	std::this_thread::sleep_for(rest_of_key / 3);
	ASSERT_FALSE(child->wait_for(0ms)) << "ended before the rest of the key";
	pty.type(c.after);
	EXPECT_PRED1(testing::ExitedWithCode(0), child->wait());
	EXPECT_EQ(pty.unread_input(), 0) << "left part of the key for the shell";
	pty.read_until("\x01", 100ms);
	EXPECT_EQ(times_shown(pty.screen(), prompt_start), 1) << pty.screen();
	EXPECT_TRUE(modes_as_before());
}

INSTANTIATE_TEST_SUITE_P(, StopDiscarded,
			 testing::Values(DiscardedStop{"BeforeAKey", "", "k"},
					 DiscardedStop{"WithinAnArrow", "\x1b", "[A"}),
			 CaseName());

// A real stop within a key, then fg: the screen may have been anyone's
// meanwhile, so the new prompt starts a new key, and the bytes typed after
// it do not complete the one begun before the stop.
TEST_F(Terminal, AfterARealStopThePromptStartsANewKey)
{
	Shell shell(pty.slave(), Job::stops_in_the_foreground);
	ASSERT_TRUE(pty.read_until(prompt_start)) << pty.screen();
	std::this_thread::sleep_for(100ms);
	pty.type("\x1b");
	std::this_thread::sleep_for(5ms);
	kill(shell.job(), SIGTSTP);
	ASSERT_EQ(shell.news(), News::stopped);
	std::size_t shown = pty.screen().size();
	shell.order(Order::fg);
	ASSERT_TRUE(shows_from(pty, prompt_start, shown, 5s)) << "no prompt after fg";
	std::this_thread::sleep_for(100ms);
	// [ alone is a key; with the Escape before the stop it would be Up.
	pty.type("[A");
	EXPECT_PRED1(testing::ExitedWithCode(0), shell.status());
	EXPECT_EQ(pty.unread_input(), 1) << "the key begun before the stop took the bytes after it";
}

} // namespace

// Another program in the job sets its modes under the wait, and an Escape
// comes in them; a stop within that key, then fg. The wait takes the
// terminal anew and prompts, and from then on it is the wait's again:
// modes that another program sets under it now count as new ones too. In
// canonical modes the key comes as a line, and the whole line is taken.
TEST_F(Terminal, AfterAStopInAnotherProgramsModesNewModesCountAgain)
{
	if (raise_setting[0] == '\0')
		GTEST_SKIP() << "no library can be preloaded into the program here";
	// The second sleep waits for the rest of the key that the Escape began.
	Shell shell(
		pty.slave(), Job::stops_in_the_foreground,
		preloaded(raise_setting, {"RAISE_AT=sleep#2:before:" + std::to_string(SIGTSTP)}));
	ASSERT_TRUE(pty.read_until(prompt_start)) << pty.screen();
	std::this_thread::sleep_for(100ms);
	struct termios other = pty.modes();
	other.c_iflag ^= IXON;
	ASSERT_EQ(tcsetattr(pty.slave(), TCSANOW, &other), 0);
	std::this_thread::sleep_for(100ms);
	pty.type("\x1b");
	ASSERT_EQ(shell.news(), News::stopped);
	std::size_t shown = pty.screen().size();
	shell.order(Order::fg);
	ASSERT_TRUE(shows_from(pty, prompt_start, shown, 5s)) << "no prompt after fg";
	std::this_thread::sleep_for(100ms);
	ASSERT_EQ(tcsetattr(pty.slave(), TCSANOW, &before), 0);
	std::this_thread::sleep_for(100ms);
	pty.type("k\n");
	EXPECT_PRED1(testing::ExitedWithCode(0), shell.status());
	EXPECT_EQ(pty.unread_input(), 0) << "the rest of the line was left";
	EXPECT_TRUE(modes_as_before());
}
