// What the wait decides from what its system calls found: a unit test of
// src/wait_decisions.cpp, one table for each question.

#include <cerrno>
#include <ostream>

#include <sys/select.h>
#include <termios.h>

#include <gtest/gtest.h>

#include "case_name.h"
#include "wait_decisions.h"

namespace {

constexpr pid_t own_group = 4242;

// tcgetpgrp's answer, against the program's own group.
struct Look {
	const char *name;
	pid_t foreground;
	pid_t own;
	Standing standing;
	bool may_use;
	friend void PrintTo(const Look &c, std::ostream *os) { *os << c.name; }
};

class LookAtTheForeground : public testing::TestWithParam<Look> {};

TEST_P(LookAtTheForeground, TellsWhereTheJobStands)
{
	const Look &c = GetParam();
	EXPECT_EQ(standing_from(c.foreground, c.own), c.standing);
	EXPECT_EQ(may_use_the_terminal(c.standing), c.may_use);
}

INSTANTIATE_TEST_SUITE_P(
	, LookAtTheForeground,
	testing::Values(Look{"OwnGroup", own_group, own_group, Standing::foreground, true},
			Look{"AnotherGroup", own_group + 1, own_group, Standing::background, false},
			// Not the controlling terminal: no foreground group for it.
			Look{"Failed", -1, own_group, Standing::no_job_control, true},
			// A master side, or a group outside the PID namespace.
			Look{"Zero", 0, own_group, Standing::unseen_group, true},
			// Inside unshare -p both are 0, in the foreground and the
			// background alike: 0 is never taken for the own group.
			Look{"ZeroInAPidNamespace", 0, 0, Standing::unseen_group, true}),
	CaseName());

// tcsetattr's or tcflush's result, and the look after a failure.
struct ChangeCase {
	const char *name;
	int result;
	int error;
	Standing standing;
	Change change;
	friend void PrintTo(const ChangeCase &c, std::ostream *os) { *os << c.name; }
};

class ChangeOfTheTerminal : public testing::TestWithParam<ChangeCase> {};

TEST_P(ChangeOfTheTerminal, IsMadeRefusedOrFailed)
{
	const ChangeCase &c = GetParam();
	EXPECT_EQ(change_outcome(c.result, c.error, c.standing), c.change);
}

INSTANTIATE_TEST_SUITE_P(
	, ChangeOfTheTerminal,
	testing::Values(
		ChangeCase{"Made", 0, 0, Standing::foreground, Change::made},
		// The SIGTTOU of a refusal cut it short.
		ChangeCase{"CutShortBySigttou", -1, EINTR, Standing::foreground, Change::refused},
		// An orphaned group gets EIO from the background.
		ChangeCase{"EioInTheBackground", -1, EIO, Standing::background, Change::refused},
		ChangeCase{"EioWhereTheGroupIsUnseen", -1, EIO, Standing::unseen_group,
			   Change::refused},
		ChangeCase{"EioInTheForeground", -1, EIO, Standing::foreground, Change::failed},
		// A hang-up ends the session's hold on the terminal.
		ChangeCase{"EioOnAHungUpTerminal", -1, EIO, Standing::no_job_control,
			   Change::failed},
		ChangeCase{"NoTerminal", -1, ENOTTY, Standing::unseen_group, Change::failed}),
	CaseName());

// The sleep for a key's byte: pselect's result.
struct SleepCase {
	const char *name;
	int ready;
	int error;
	Sleep is;
	bool stop_pending = false; // the descriptor of a pending stop was ready
	friend void PrintTo(const SleepCase &c, std::ostream *os) { *os << c.name; }
};

class SleepForAByte : public testing::TestWithParam<SleepCase> {};

TEST_P(SleepForAByte, EndsByAByteATimeoutASignalOrAFailure)
{
	const SleepCase &c = GetParam();
	EXPECT_EQ(sleep_outcome(c.ready, c.error, c.stop_pending), c.is);
}

INSTANTIATE_TEST_SUITE_P(, SleepForAByte,
			 testing::Values(SleepCase{"ByteReady", 1, 0, Sleep::byte_ready},
					 SleepCase{"TimedOut", 0, 0, Sleep::timed_out},
					 SleepCase{"Signal", -1, EINTR, Sleep::woken},
					 SleepCase{"BadDescriptor", -1, EBADF, Sleep::failed},
					 SleepCase{"PastTheSet", -1, EINVAL, Sleep::failed},
					 SleepCase{"StopPending", 1, 0, Sleep::woken, true},
					 SleepCase{"StopPendingAndAByte", 2, 0, Sleep::woken,
						   true}),
			 CaseName());

// A read of a key's byte.
struct ReadCase {
	const char *name;
	ssize_t got;
	int error;
	bool modes_readable;
	bool vmin_zero;
	Standing standing;
	Read read;
	friend void PrintTo(const ReadCase &c, std::ostream *os) { *os << c.name; }
};

class ReadOfAKey : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadOfAKey, GivesAByteNothingARefusalOrTheEnd)
{
	const ReadCase &c = GetParam();
	EXPECT_EQ(read_outcome(c.got, c.error, c.modes_readable, c.vmin_zero, c.standing), c.read);
	if (c.got < 0) {
		EXPECT_EQ(read_error_needs_a_look(c.error),
			  c.read == Read::refused || c.read == Read::over);
	}
}

INSTANTIATE_TEST_SUITE_P(, ReadOfAKey,
			 testing::Values(ReadCase{"Byte", 1, 0, true, false, Standing::foreground,
						  Read::byte},
					 // Another reader took the byte that woke the wait.
					 ReadCase{"TakenByAnother", -1, EAGAIN, true, false,
						  Standing::foreground, Read::nothing},
					 ReadCase{"CutShortByASignal", -1, EINTR, true, false,
						  Standing::foreground, Read::nothing},
					 // The end of file of a terminal that hung up.
					 ReadCase{"EmptyOnAHungUpTerminal", 0, 0, false, false,
						  Standing::foreground, Read::over},
					 // Modes that cannot be read are no VMIN 0, whatever
					 // was left in them.
					 ReadCase{"EmptyOnAHungUpTerminalWithModesZeroed", 0, 0,
						  false, true, Standing::foreground, Read::over},
					 ReadCase{"EmptyInSingleKeyMode", 0, 0, true, false,
						  Standing::foreground, Read::over},
					 // Another program's modes with VMIN 0 give empty reads.
					 ReadCase{"EmptyWithVminZero", 0, 0, true, true,
						  Standing::foreground, Read::nothing},
					 ReadCase{"EioInTheBackground", -1, EIO, true, false,
						  Standing::background, Read::refused},
					 ReadCase{"EioWhereTheGroupIsUnseen", -1, EIO, true, false,
						  Standing::unseen_group, Read::refused},
					 ReadCase{"EioInTheForeground", -1, EIO, true, false,
						  Standing::foreground, Read::over}),
			 CaseName());

// A write of the prompt.
struct WriteCase {
	const char *name;
	ssize_t written;
	int error;
	Write is;
	friend void PrintTo(const WriteCase &c, std::ostream *os) { *os << c.name; }
};

class WriteOfThePrompt : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteOfThePrompt, GoesOnWaitsOrGivesUp)
{
	EXPECT_EQ(write_outcome(GetParam().written, GetParam().error), GetParam().is);
}

INSTANTIATE_TEST_SUITE_P(, WriteOfThePrompt,
			 testing::Values(WriteCase{"Some", 3, 0, Write::some},
					 WriteCase{"Held", -1, EAGAIN, Write::wait_for_room},
					 WriteCase{"CutShort", -1, EINTR, Write::again},
					 WriteCase{"FullDevice", -1, ENOSPC, Write::given_up},
					 WriteCase{"BrokenPipe", -1, EPIPE, Write::given_up},
					 WriteCase{"TakesNothing", 0, 0, Write::given_up}),
			 CaseName());

// A descriptor's number against the room of an fd_set.
struct SetCase {
	const char *name;
	int fd;
	bool fits;
	friend void PrintTo(const SetCase &c, std::ostream *os) { *os << c.name; }
};

class DescriptorInASet : public testing::TestWithParam<SetCase> {};

TEST_P(DescriptorInASet, FitsOnlyBelowTheSetSize)
{
	EXPECT_EQ(fits_in_a_set(GetParam().fd, FD_SETSIZE), GetParam().fits);
}

INSTANTIATE_TEST_SUITE_P(, DescriptorInASet,
			 testing::Values(SetCase{"StandardInput", 0, true},
					 SetCase{"LastThatFits", FD_SETSIZE - 1, true},
					 SetCase{"AtTheSetSize", FD_SETSIZE, false},
					 SetCase{"PastIt", FD_SETSIZE + 476, false},
					 SetCase{"None", -1, false}),
			 CaseName());

// A descriptor opened again by the stream's name, against the stream: a
// slave side, on the file system 20 as its inode 6, and a master side.
struct ReopenedCase {
	const char *name;
	int fd;
	TerminalIdentity stream;
	TerminalIdentity reopened;
	Reopened is;
	friend void PrintTo(const ReopenedCase &c, std::ostream *os) { *os << c.name; }
};

class ReopenedName : public testing::TestWithParam<ReopenedCase> {};

TEST_P(ReopenedName, IsTheSameTerminalOnlyWhereItCanBeShown)
{
	const ReopenedCase &c = GetParam();
	EXPECT_EQ(reopened_as(c.fd, FD_SETSIZE, c.stream, c.reopened), c.is);
}

constexpr TerminalIdentity slave = {true, 20, 6, false, true};
constexpr TerminalIdentity master = {true, 5, 2, true, false};

INSTANTIATE_TEST_SUITE_P(
	, ReopenedName,
	testing::Values(ReopenedCase{"SameTerminal", 3, slave, slave, Reopened::the_same_terminal},
			ReopenedCase{"LastThatFits", FD_SETSIZE - 1, slave, slave,
				     Reopened::the_same_terminal},
			ReopenedCase{"AnotherInode",
				     3,
				     slave,
				     {true, 20, 7, false, true},
				     Reopened::not_shown_the_same},
			// /dev/urandom may have the terminal's inode number on another
			// device.
			ReopenedCase{"SameInodeOnAnotherDevice",
				     3,
				     slave,
				     {true, 21, 6, false, true},
				     Reopened::not_shown_the_same},
			// Each open of a master side's node is a new pseudo-terminal.
			ReopenedCase{"MasterSide", 3, master, master, Reopened::not_shown_the_same},
			ReopenedCase{"OnlyOneControlling",
				     3,
				     slave,
				     {true, 20, 6, false, false},
				     Reopened::not_shown_the_same},
			ReopenedCase{"StreamUnknown", 3, {}, {}, Reopened::not_shown_the_same},
			ReopenedCase{"PastTheSet", FD_SETSIZE, slave, slave,
				     Reopened::past_the_set},
			ReopenedCase{"PastTheSetAndAnother", FD_SETSIZE + 1, slave, master,
				     Reopened::past_the_set}),
	CaseName());

// Whether a write of the prompt that came to an outcome drops the keys
// typed meanwhile.
struct DropCase {
	const char *name;
	Write outcome;
	bool before_the_key;
	bool drops;
	friend void PrintTo(const DropCase &c, std::ostream *os) { *os << c.name; }
};

class KeysAfterAWrite : public testing::TestWithParam<DropCase> {};

TEST_P(KeysAfterAWrite, AreDroppedOnlyWhereTheTerminalHeldThePrompt)
{
	EXPECT_EQ(drops_keys_after(GetParam().outcome, GetParam().before_the_key),
		  GetParam().drops);
}

INSTANTIATE_TEST_SUITE_P(, KeysAfterAWrite,
			 testing::Values(DropCase{"HeldPrompt", Write::wait_for_room, true, true},
					 DropCase{"HeldClosingNewline", Write::wait_for_room, false,
						  false},
					 DropCase{"WrittenPrompt", Write::some, true, false},
					 DropCase{"CutShortPrompt", Write::again, true, false},
					 DropCase{"GivenUpPrompt", Write::given_up, true, false}),
			 CaseName());

// The modes a shell has: canonical, with echo.
struct termios shell_modes()
{
	struct termios m = {};
	m.c_iflag = ICRNL | IXON;
	m.c_oflag = OPOST | ONLCR;
	m.c_cflag = CS8 | CREAD;
	m.c_lflag = ICANON | ECHO | ECHOE | ISIG;
	m.c_cc[VMIN] = 1;
	m.c_cc[VINTR] = 3;
	m.c_cc[VEOL] = _POSIX_VDISABLE;
	return m;
}

struct termios with_echo(struct termios m)
{
	m.c_lflag |= ECHO;
	return m;
}

TEST(SingleKeyMode, IsNonCanonicalWithoutEchoAndWithSignals)
{
	struct termios off = shell_modes();
	off.c_lflag &= ~static_cast<tcflag_t>(ISIG);
	off.c_iflag |= ISTRIP | IGNCR | PARMRK;
	off.c_cc[VTIME] = 5;
	struct termios single = single_key_mode(off);
	EXPECT_TRUE(in_single_key_mode(single));
	EXPECT_FALSE(in_single_key_mode(off));
	EXPECT_EQ(single.c_lflag & (ICANON | ECHO), 0u);
	EXPECT_NE(single.c_lflag & ISIG, 0u);
	EXPECT_EQ(single.c_iflag & (ISTRIP | IGNCR | PARMRK), 0u);
	EXPECT_EQ(single.c_cc[VMIN], 1);
	EXPECT_EQ(single.c_cc[VTIME], 0);
	// A read with a time limit returns with no byte.
	struct termios timed = single;
	timed.c_cc[VTIME] = 5;
	EXPECT_FALSE(in_single_key_mode(timed));
	// The rest as it was.
	EXPECT_EQ(single.c_oflag, off.c_oflag);
	EXPECT_EQ(single.c_cc[VINTR], off.c_cc[VINTR]);
}

// Each field counts, but for the flags the driver sets itself.
TEST(ModesMatch, TellsEachFieldApart)
{
	struct termios a = shell_modes();
	EXPECT_TRUE(modes_match(a, a));
	struct termios b = a;
	b.c_iflag ^= IXON;
	EXPECT_FALSE(modes_match(a, b));
	b = a;
	b.c_oflag ^= ONLCR;
	EXPECT_FALSE(modes_match(a, b));
	b = a;
	b.c_cflag ^= HUPCL;
	EXPECT_FALSE(modes_match(a, b));
	b = a;
	b.c_lflag ^= ECHOE;
	EXPECT_FALSE(modes_match(a, b));
	b = a;
	b.c_cc[VEOL] = 0x18;
	EXPECT_FALSE(modes_match(a, b));
	b = a;
	b.c_cc[sizeof b.c_cc / sizeof b.c_cc[0] - 1] ^= 1;
	EXPECT_FALSE(modes_match(a, b));
}

// Whose modes a look finds, what a take puts back at the end, and whether
// the modes reported after the change are the wait's own.
struct ModesCase {
	const char *name;
	struct termios now;
	bool taken;
	Take last;
	Modes found;             // modes_found(now, last)
	struct termios put_back; // modes_to_put_back(now, last)
	bool reported_own;       // reported_are_the_waits(now, last)
	friend void PrintTo(const ModesCase &c, std::ostream *os) { *os << c.name; }
};

class ModesOfTheTerminal : public testing::TestWithParam<ModesCase> {};

TEST_P(ModesOfTheTerminal, AreTheWaitsOrAnothers)
{
	const ModesCase &c = GetParam();
	EXPECT_EQ(modes_found(true, c.now, c.last), c.found);
	EXPECT_EQ(modes_found(false, c.now, c.last), Modes::gone);
	EXPECT_TRUE(modes_match(modes_to_put_back(c.now, c.taken, c.last), c.put_back));
	EXPECT_EQ(reported_are_the_waits(c.now, c.taken, c.last), c.reported_own);
}

std::vector<ModesCase> modes_cases()
{
	const struct termios shell = shell_modes();
	const struct termios single = single_key_mode(shell);
	const struct termios echoing = with_echo(single);
	struct termios pager = single;
	pager.c_lflag &= ~static_cast<tcflag_t>(ECHOE);
	return {
		// The first take: the modes now are found, and single-key mode is
		// the wait's.
		{"FirstTake", shell, false, {}, Modes::another_programs, shell, false},
		{"FirstTakeReportsSingleKeyMode",
		 single,
		 false,
		 {},
		 Modes::another_programs,
		 single,
		 true},
		// A SIGSTOP under dash leaves the wait's own: put back those found
		// before.
		{"StopsLeftover", single, true, {shell, single}, Modes::the_waits, shell, true},
		// A shell's modes set at a stop: found anew.
		{"ShellsAtAStop",
		 shell,
		 true,
		 {shell, single},
		 Modes::another_programs,
		 shell,
		 false},
		// Another program's, as less sets them.
		{"AnotherProgramsModes",
		 pager,
		 true,
		 {shell, single},
		 Modes::another_programs,
		 pager,
		 true},
		// A terminal that keeps echo on reports its own modes: the second
		// time, and at every take after, they are the wait's own.
		{"KeptEchoFirstReported",
		 echoing,
		 false,
		 {},
		 Modes::another_programs,
		 echoing,
		 false},
		// Before the first take there is no take to compare with, whatever
		// its record holds.
		{"KeptEchoBeforeAnyTake",
		 echoing,
		 false,
		 {shell, echoing},
		 Modes::the_waits,
		 echoing,
		 false},
		{"KeptEchoReportedAgain",
		 echoing,
		 true,
		 {shell, echoing},
		 Modes::the_waits,
		 shell,
		 true},
		{"KeptEchoAfterADiscardedStop",
		 echoing,
		 true,
		 {shell, echoing},
		 Modes::the_waits,
		 shell,
		 true},
	};
}

INSTANTIATE_TEST_SUITE_P(, ModesOfTheTerminal, testing::ValuesIn(modes_cases()), CaseName());

TEST(EndsALine, NewlineOrTheEndOfLineCharacterWhereSet)
{
	struct termios m = shell_modes();
	EXPECT_TRUE(ends_a_line('\n', m));
	EXPECT_FALSE(ends_a_line('x', m));
	EXPECT_FALSE(ends_a_line(_POSIX_VDISABLE, m));
	m.c_cc[VEOL] = 0x18;
	EXPECT_TRUE(ends_a_line(0x18, m));
}

// The loop's transitions: each step, each event, where it leads.
struct Transition {
	const char *name;
	Step step;
	Event event;
	Standing standing;
	Step next;
	friend void PrintTo(const Transition &c, std::ostream *os) { *os << c.name; }
};

class LoopOfTheWait : public testing::TestWithParam<Transition> {};

TEST_P(LoopOfTheWait, GoesWhereTheEventLeads)
{
	const Transition &c = GetParam();
	EXPECT_EQ(next_step(c.step, c.event, c.standing), c.next);
}

constexpr Standing fg = Standing::foreground;
constexpr Standing bg = Standing::background;
constexpr Standing unseen = Standing::unseen_group;

INSTANTIATE_TEST_SUITE_P(
	, LoopOfTheWait,
	testing::Values(
		Transition{"Taken", Step::take_anew, Event::taken, fg, Step::read_key},
		Transition{"SetAgain", Step::set_modes_again, Event::modes_set_again, fg,
			   Step::read_key},
		Transition{"ReportedOthers", Step::take_anew, Event::reported_others, fg,
			   Step::take_anew},
		Transition{"ReportedOthersSettingAgain", Step::set_modes_again,
			   Event::reported_others, fg, Step::take_anew},
		Transition{"ChangeRefused", Step::take_anew, Event::change_refused, fg,
			   Step::refused},
		Transition{"TerminalGone", Step::take_anew, Event::terminal_gone, fg, Step::over},
		Transition{"PromptCutShort", Step::take_anew, Event::prompt_cut_short, fg,
			   Step::take_anew},
		Transition{"Woken", Step::read_key, Event::woken, fg, Step::read_key},
		Transition{"WokenInOthers", Step::key_in_others, Event::woken, fg,
			   Step::key_in_others},
		Transition{"KeyByte", Step::read_key, Event::key_byte, fg, Step::read_key},
		Transition{"LastByte", Step::read_key, Event::last_byte, fg, Step::over},
		Transition{"LastByteInOthers", Step::key_in_others, Event::last_byte, fg,
			   Step::over},
		Transition{"RestOfKeyTimedOut", Step::read_key, Event::rest_of_key_timed_out, fg,
			   Step::over},
		Transition{"ClaimLost", Step::read_key, Event::claim_lost, fg, Step::take_anew},
		Transition{"OthersModesByte", Step::read_key, Event::others_modes_byte, fg,
			   Step::key_in_others},
		Transition{"LineTaken", Step::read_key, Event::line_taken, fg, Step::over},
		Transition{"ReadRefused", Step::read_key, Event::read_refused, bg, Step::refused},
		Transition{"ReadRefusedInOthers", Step::key_in_others, Event::read_refused, bg,
			   Step::refused},
		Transition{"NoKeyCanCome", Step::read_key, Event::no_key_can_come, fg, Step::over},
		Transition{"LookedAfterARefusal", Step::refused, Event::looked, bg,
			   Step::take_anew},
		Transition{"LookedOnceASecond", Step::look_each_second, Event::looked, bg,
			   Step::take_anew},
		// A stop cancelled before anything was done leaves the step.
		Transition{"CancelledFirst", Step::read_key, Event::stop_cancelled_first, fg,
			   Step::read_key},
		Transition{"Cancelled", Step::read_key, Event::stop_cancelled, fg, Step::take_anew},
		Transition{"Continued", Step::read_key, Event::stopped_and_continued, fg,
			   Step::take_anew},
		Transition{"ContinuedInOthers", Step::key_in_others, Event::stopped_and_continued,
			   fg, Step::take_anew},
		Transition{"ContinuedAfterARefusal", Step::refused, Event::stopped_and_continued,
			   bg, Step::take_anew},
		// A discarded stop keeps the prompt and the key so far.
		Transition{"DiscardedInAKey", Step::read_key, Event::stop_discarded, fg,
			   Step::set_modes_again},
		Transition{"DiscardedInOthers", Step::key_in_others, Event::stop_discarded, fg,
			   Step::set_modes_again},
		Transition{"DiscardedInATake", Step::take_anew, Event::stop_discarded, fg,
			   Step::take_anew},
		// Where nothing can stop the job in the background: a look once a
		// second, also where the foreground group cannot be named.
		Transition{"DiscardedInTheBackground", Step::take_anew, Event::stop_discarded, bg,
			   Step::look_each_second},
		Transition{"DiscardedAfterARefusal", Step::refused, Event::stop_discarded, unseen,
			   Step::look_each_second},
		Transition{"DiscardedAfterARefusalInTheForeground", Step::refused,
			   Event::stop_discarded, fg, Step::look_each_second},
		Transition{"DiscardedWhileLooking", Step::look_each_second, Event::stop_discarded,
			   unseen, Step::look_each_second}),
	CaseName());

} // namespace
