// Waiting when standard input is no terminal: one byte, or nothing to wait for.

#include <cstdio>
#include <ostream>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "case_name.h"
#include "child.h"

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
	EXPECT_EQ(child.out(), expected_table());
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

// A pipe whose open file description is non-blocking, as some parents leave
// it: the program still waits for a byte, and without spinning.
TEST(Stdin, NonBlockingPipeWaitsWithoutSpinningForAByte)
{
	int p[2];
	ASSERT_EQ(pipe(p), 0);
	ASSERT_EQ(fcntl(p[0], F_SETFL, O_NONBLOCK), 0);
	Options o;
	o.in = Stream::of(p[0]);
	Child child(o);
	close(p[0]);
	EXPECT_FALSE(child.wait_for(300ms)) << "ended before any byte";
	EXPECT_TRUE(waits_idly(child, 500ms));
	ASSERT_EQ(write(p[1], "x", 1), 1);
	EXPECT_PRED1(testing::ExitedWithCode(0), child.wait());
	close(p[1]);
	EXPECT_EQ(child.out(), expected_table());
}

} // namespace
