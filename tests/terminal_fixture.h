#ifndef TIMES_TABLE_TESTS_TERMINAL_FIXTURE_H
#define TIMES_TABLE_TESTS_TERMINAL_FIXTURE_H

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "child.h"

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
	bool modes_as_before() const { return same_modes(before, pty.modes()); }
	// The terminal opened again, an open file description of its own.
	int reopened(int flags) const
	{
		return open(ttyname(pty.slave()), O_RDWR | O_NOCTTY | flags);
	}

	Pty pty;
	const struct termios before = pty.modes();
};

#endif
