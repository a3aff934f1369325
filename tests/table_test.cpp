// What every build of the program does, as its user sees it.

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "case_name.h"
#include "child.h"
#include "files.h"
#include "pty.h"
#include "target.h"
#include "terminal_fixture.h"

namespace {

struct Invocation {
	const char *name;
	std::vector<std::string> args;
	std::vector<std::string> env;
	friend void PrintTo(const Invocation &c, std::ostream *os) { *os << c.name; }
};

class Table : public testing::TestWithParam<Invocation> {};

TEST_P(Table, IsWrittenExactlyAndTheRunSucceeds)
{
	Options o;
	o.args = GetParam().args;
	o.env = GetParam().env;
	Result r = run(o);
	EXPECT_PRED1(testing::ExitedWithCode(0), r.status);
	EXPECT_EQ(r.out, expected_table() + wait_output_off_terminal);
	EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(
	, Table,
	testing::Values(Invocation{"NoArguments", {}, {}},
			Invocation{"Arguments", {"--help", "-n", "5", "two words", ""}, {}},
			Invocation{
				"Environment",
				{},
				{"COLUMNS=20", "POSIXLY_CORRECT=1", "TERM=dumb", "TIMES_TABLE=9"}}),
	CaseName());

// Ways standard output can fail, and what the user is then told: a message
// and status 1, or the end by a signal that the user's setting left alone.
// On a terminal, each line is written as it ends, and the last write that
// fails leaves nothing for the flush at the end to fail on.
struct WriteFailure {
	const char *name;
	enum { full, closed, no_reader, hung_up_terminal } out;
	bool ignore_sigpipe;
	int signal; // 0: ends with status 1 and the message
	int error;  // the errno whose text the message gives, in this C library's words
	// The same text in musl's words, where they differ: the tests of a
	// cross-compiled program run on this machine's C library.
	const char *musl_words;
	bool posix_only;
	friend void PrintTo(const WriteFailure &c, std::ostream *os) { *os << c.name; }
};

class WriteError : public testing::TestWithParam<WriteFailure> {};

TEST_P(WriteError, IsReported)
{
	const WriteFailure &f = GetParam();
	int full = -1;
	if (f.out == WriteFailure::full && (full = open_full_device()) < 0)
		GTEST_SKIP() << "no /dev/full here";
	int p[2];
	ASSERT_EQ(pipe(p), 0);
	close(p[0]);
	std::optional<Pty> terminal;
	if (f.out == WriteFailure::hung_up_terminal) {
		terminal.emplace();
		terminal->hang_up();
	}

	Options o;
	if (f.ignore_sigpipe)
		o.ignored = {SIGPIPE};
	if (f.out == WriteFailure::full)
		o.out = Stream::of(full);
	else if (f.out == WriteFailure::no_reader)
		o.out = Stream::of(p[1]);
	else if (f.out == WriteFailure::hung_up_terminal)
		o.out = Stream::of(terminal->slave());
	else
		o.out = {Stream::closed};
	Result r = run(o);
	if (full >= 0)
		close(full);
	close(p[1]);

	if (f.signal != 0) {
		EXPECT_PRED1(testing::KilledBySignal(f.signal), r.status);
		EXPECT_EQ(r.err, "");
	} else {
		EXPECT_PRED1(testing::ExitedWithCode(1), r.status);
		std::string message = std::string("times-table: write error: ") +
				      std::strerror(f.error) + line_end;
		if (f.musl_words != nullptr && r.err != message)
			message =
				std::string("times-table: write error: ") + f.musl_words + line_end;
		EXPECT_EQ(r.err, message);
	}
}

const WriteFailure write_failures[] = {
	{"DiskFull", WriteFailure::full, false, 0, ENOSPC, nullptr, false},
	{"Closed", WriteFailure::closed, false, 0, EBADF, nullptr, false},
	// Windows has no SIGPIPE: ignoring it there changes nothing.
	{"BrokenPipe", WriteFailure::no_reader, true, 0, EPIPE, nullptr, false},
	{"BrokenPipeEndsByTheSignal", WriteFailure::no_reader, false, SIGPIPE, 0, nullptr, true},
	{"TerminalHungUp", WriteFailure::hung_up_terminal, false, 0, EIO, "I/O error", true},
};

INSTANTIATE_TEST_SUITE_P(, WriteError, testing::ValuesIn(on_this_platform(write_failures)),
			 CaseName());

TEST_F(Terminal, PromptsAndWaitsForAKey)
{
	Child child(options());
	ASSERT_TRUE(pty.read_until(prompt_start, 30s)) << pty.screen();
	EXPECT_FALSE(child.wait_for(500ms)) << "ended before any key";
	pty.type("k");
	int status = child.wait();
	EXPECT_PRED1(testing::ExitedWithCode(0), status);
	// Under Wine, its console process puts the modes back, and on a busy
	// machine it may do so a moment after the program has ended.
	bool restored = modes_as_before();
	for (int i = 0; i < 40 && !restored && on_windows; i++) {
		std::this_thread::sleep_for(50ms);
		restored = modes_as_before();
	}
	EXPECT_TRUE(restored);
}

} // namespace
