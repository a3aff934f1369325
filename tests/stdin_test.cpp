// Waiting when standard input is no terminal: one byte, or nothing to wait
// for. Also run for Windows.

#include <cstdio>
#include <ostream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "case_name.h"
#include "child.h"
#include "target.h"

namespace {

struct Missing {
	const char *name;
	Stream::Kind in;
	friend void PrintTo(const Missing &c, std::ostream *os) { *os << c.name; }
};

class NoInput : public testing::TestWithParam<Missing> {};

TEST_P(NoInput, EndsTheWaitAtOnce)
{
	Options o;
	o.in = {GetParam().in};
	Child child(o);
	auto status = child.wait_for(5s);
	ASSERT_TRUE(status) << "still waiting";
	EXPECT_PRED1(testing::ExitedWithCode(0), *status);
	EXPECT_EQ(child.out(), expected_table() + wait_output_off_terminal);
	EXPECT_EQ(child.err(), "");
}

INSTANTIATE_TEST_SUITE_P(, NoInput,
			 testing::Values(Missing{"EndOfFile", Stream::null},
					 Missing{"Closed", Stream::closed}),
			 CaseName());

TEST(Stdin, FromAFileTakesExactlyOneByte)
{
	std::FILE *f = std::tmpfile();
	ASSERT_NE(f, nullptr);
	std::fputs("xyz", f);
	std::fflush(f);
	std::rewind(f);
	Options o;
	o.in = Stream::of(fileno(f));
	Result r = run(o);
	EXPECT_PRED1(testing::ExitedWithCode(0), r.status);
	EXPECT_EQ(lseek(fileno(f), 0, SEEK_CUR), 1);
	std::fclose(f);
}

// A pipe with nothing in it yet: the wait holds, without spinning, until a
// byte comes. Its open file description may be non-blocking, as some
// parents leave it. That is a POSIX descriptor's flag: under Wine the case
// would show only how Wine hands it on.
struct Pipe {
	const char *name;
	bool non_blocking;
	bool posix_only;
	friend void PrintTo(const Pipe &c, std::ostream *os) { *os << c.name; }
};

class PipeInput : public testing::TestWithParam<Pipe> {};

TEST_P(PipeInput, WaitsIdlyUntilAByteEndsIt)
{
	int p[2];
	ASSERT_EQ(pipe(p), 0);
	if (GetParam().non_blocking) {
		ASSERT_EQ(fcntl(p[0], F_SETFL, O_NONBLOCK), 0);
	}
	Options o;
	o.in = Stream::of(p[0]);
	Child child(o);
	close(p[0]);
	// All the output is out once the program waits: on Windows, that is
	// the command interpreter's prompt.
	const std::string output = expected_table() + wait_output_off_terminal;
	for (int i = 0; i < 3000 && child.out() != output && !child.wait_for(0ms); i++)
		std::this_thread::sleep_for(10ms);
	EXPECT_FALSE(child.wait_for(300ms)) << "ended before any byte";
	EXPECT_TRUE(waits_idly(child, 500ms));
	ASSERT_EQ(write(p[1], "x", 1), 1);
	EXPECT_PRED1(testing::ExitedWithCode(0), child.wait());
	close(p[1]);
	EXPECT_EQ(child.out(), output);
}

const Pipe pipes[] = {{"Blocking", false, false}, {"NonBlocking", true, true}};

INSTANTIATE_TEST_SUITE_P(, PipeInput, testing::ValuesIn(on_this_platform(pipes)), CaseName());

} // namespace
