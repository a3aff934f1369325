// Which signals the wait catches, and which of them are faults and stops:
// a unit test of src/signal_rules.cpp.

#include <csignal>
#include <ostream>

#include <gtest/gtest.h>

#include "case_name.h"
#include "signal_rules.h"

namespace {

struct Rule {
	const char *name;
	int signal;
	bool caught;
	bool fault;
	bool stop;
	friend void PrintTo(const Rule &c, std::ostream *os) { *os << c.name; }
};

class SignalRule : public testing::TestWithParam<Rule> {};

TEST_P(SignalRule, SaysWhatTheWaitDoesWithIt)
{
	const Rule &r = GetParam();
	EXPECT_EQ(is_caught(r.signal), r.caught);
	EXPECT_EQ(is_fault(r.signal), r.fault);
	EXPECT_EQ(is_catchable_stop(r.signal), r.stop);
	EXPECT_LE(r.signal, highest_signal());
}

const Rule rules[] = {
	// Ending signals, by a key and by kill.
	{"Sigint", SIGINT, true, false, false},
	{"Sigquit", SIGQUIT, true, false, false},
	{"Sighup", SIGHUP, true, false, false},
	{"Sigterm", SIGTERM, true, false, false},
	{"Sigpipe", SIGPIPE, true, false, false},
	{"Sigusr1", SIGUSR1, true, false, false},
	{"Sigalrm", SIGALRM, true, false, false},
	{"Sigabrt", SIGABRT, true, false, false},
	// Faults: caught, and never held blocked.
	{"Sigsegv", SIGSEGV, true, true, false},
	{"Sigbus", SIGBUS, true, true, false},
	{"Sigfpe", SIGFPE, true, true, false},
	{"Sigill", SIGILL, true, true, false},
	{"Sigtrap", SIGTRAP, true, true, false},
	{"Sigsys", SIGSYS, true, true, false},
	// Stops that can be caught, and the continue.
	{"Sigtstp", SIGTSTP, true, false, true},
	{"Sigttin", SIGTTIN, true, false, true},
	{"Sigttou", SIGTTOU, true, false, true},
	{"Sigcont", SIGCONT, true, false, false},
	// Left alone: what cannot be caught, and what is ignored by default.
	{"Sigkill", SIGKILL, false, false, false},
	{"Sigstop", SIGSTOP, false, false, false},
	{"Sigchld", SIGCHLD, false, false, false},
	{"Sigurg", SIGURG, false, false, false},
#ifdef SIGWINCH
	{"Sigwinch", SIGWINCH, false, false, false},
#endif
};

INSTANTIATE_TEST_SUITE_P(, SignalRule, testing::ValuesIn(rules), CaseName());

// Every real-time signal the system has is below the highest, so that the
// wait catches them all.
TEST(HighestSignal, IsAtLeastTheLastRealTimeOne)
{
#ifdef SIGRTMAX
	EXPECT_GE(highest_signal(), SIGRTMAX);
#else
	GTEST_SKIP() << "no real-time signals here";
#endif
}

} // namespace
