// Whether a terminal opened again by its name is the one a standard stream
// is on: a unit test of src/same_terminal.cpp.

#include <ostream>

#include <gtest/gtest.h>

#include "case_name.h"
#include "same_terminal.h"

namespace {

struct Reopening {
	const char *name;
	TerminalIdentity stream;
	TerminalIdentity reopened;
	bool same;
	friend void PrintTo(const Reopening &c, std::ostream *os) { *os << c.name; }
};

class ReopenedByItsName : public testing::TestWithParam<Reopening> {};

TEST_P(ReopenedByItsName, IsTheSameTerminalOnlyWhereThatIsShown)
{
	const Reopening &c = GetParam();
	EXPECT_EQ(is_same_terminal(c.stream, c.reopened), c.same);
}

// A slave side, /dev/pts/3, on the file system 20 as its inode 6; /dev/ptmx
// and /dev/tty on the file system 5, as the inodes 2 and 11.
constexpr TerminalIdentity slave = {true, 20, 6, false, false};
constexpr TerminalIdentity controlling_slave = {true, 20, 6, false, true};
constexpr TerminalIdentity master = {true, 5, 2, true, false};
constexpr TerminalIdentity controlling_master = {true, 5, 2, true, true};
constexpr TerminalIdentity dev_tty_of_another = {true, 5, 11, false, false};
constexpr TerminalIdentity dev_tty_of_this_one = {true, 5, 11, false, true};
constexpr TerminalIdentity unknown = {false, 0, 0, false, false};

const Reopening reopenings[] = {
	{"ASlaveSide", slave, slave, true},
	{"TheControllingTerminal", controlling_slave, controlling_slave, true},
	{"DevTtyOfThisSession", dev_tty_of_this_one, dev_tty_of_this_one, true},
	// Each open of a master side's node makes a new pseudo-terminal.
	{"AMasterSide", master, master, false},
	{"AMasterSideOfTheControllingTerminal", controlling_master, controlling_master, false},
	// /dev/tty opens the controlling terminal of whoever opens it.
	{"DevTtyOfAnotherSession", dev_tty_of_another, dev_tty_of_this_one, false},
	// The node's number alike on another file system, as 2>/dev/urandom may
	// give, or another node on the same one.
	{"AnotherFileSystem", slave, {true, 21, 6, false, false}, false},
	{"AnotherNode", slave, {true, 20, 7, false, false}, false},
	// The node the same, but one controlling terminal and one not.
	{"OnlyOneControlling", slave, controlling_slave, false},
	{"OnlyTheStreamControlling", controlling_slave, slave, false},
	// A stream that fstat tells nothing of.
	{"StreamUnknown", unknown, unknown, false},
};

INSTANTIATE_TEST_SUITE_P(, ReopenedByItsName, testing::ValuesIn(reopenings), CaseName());

} // namespace
