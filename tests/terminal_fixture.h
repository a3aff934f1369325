#ifndef TIMES_TABLE_TESTS_TERMINAL_FIXTURE_H
#define TIMES_TABLE_TESTS_TERMINAL_FIXTURE_H

#include <chrono>
#include <csignal>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "child.h"
#include "pty.h"
#include "target.h"

// A test whose program runs on a new pseudo-terminal, its controlling
// terminal. The modes the terminal starts in are noted, so that the test can
// tell whether they were left as they were.
class Terminal : public testing::Test {
      protected:
	// All three standard streams on the terminal; a test changes what it needs.
	Options options() const
	{
		Options o;
		o.pty_slave = pty.slave();
		o.in = o.out = o.err = {Stream::terminal};
		return o;
	}
	// Starts the program with o, its standard output to /dev/null, and reads
	// the terminal until the prompt shows. Nothing, and the test failed, when
	// no prompt comes; the program is then ended.
	std::unique_ptr<Child> waiting(const Options &o) { return waiting(o, pty); }
	// The same on a terminal of the test's own, which o names.
	static std::unique_ptr<Child> waiting(Options o, Pty &on)
	{
		o.out = {Stream::null};
		auto child = std::make_unique<Child>(o);
		if (!on.read_until(prompt_start)) {
			ADD_FAILURE() << "no prompt: " << on.screen();
			child.reset();
		}
		return child;
	}
	bool modes_as_before() const { return same_modes(before, pty.modes()); }
	// The terminal opened again, an open file description of its own.
	int reopened(int flags) const
	{
		return open(ttyname(pty.slave()), O_RDWR | O_NOCTTY | flags);
	}

	// Sends sig to the child, by typing keys where they are given, else by
	// kill; then whether the child ends by that signal within the time, the
	// terminal's modes put back.
	testing::AssertionResult ends_by(Child &child, int sig, const std::string &typed,
					 std::chrono::milliseconds within)
	{
		if (typed.empty())
			kill(child.pid(), sig);
		else
			pty.type(typed);
		auto status = child.wait_for(within);
		if (!status)
			return testing::AssertionFailure()
			       << "still running " << within.count() << " ms after signal " << sig;
		if (!WIFSIGNALED(*status) || WTERMSIG(*status) != sig)
			return testing::AssertionFailure()
			       << "wait status " << *status << ", not the end by signal " << sig;
		if (!modes_as_before())
			return testing::AssertionFailure()
			       << "the terminal's modes were not put back";
		return testing::AssertionSuccess();
	}

	Pty pty;
	const struct termios before = pty.modes();
};

#endif
