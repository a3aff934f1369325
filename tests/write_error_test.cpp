// Which cause the message of a failed write names, from the errno the C
// library set and the system's own code: a unit test of
// src/write_error_rules.cpp.

#include <cerrno>
#include <ostream>

#include <gtest/gtest.h>

#include "case_name.h"
#include "write_error.h"

namespace {

struct Failure {
	const char *name;
	int error;
	unsigned long system_error;
	int named;
	friend void PrintTo(const Failure &c, std::ostream *os) { *os << c.name; }
};

class WriteErrorCause : public testing::TestWithParam<Failure> {};

TEST_P(WriteErrorCause, IsNamed)
{
	const Failure &f = GetParam();
	EXPECT_EQ(write_error_of(f.error, f.system_error), f.named);
}

const Failure failures[] = {
	// POSIX: errno alone, and EIO where the C library set none.
	{"DiskFull", ENOSPC, 0, ENOSPC},
	{"BrokenPipe", EPIPE, 0, EPIPE},
	{"Invalid", EINVAL, 0, EINVAL},
	{"NoErrno", 0, 0, EIO},
	// Windows: a pipe whose reader has gone, which the C runtime calls
	// EINVAL for all but ERROR_BROKEN_PIPE.
	{"PipeBeingClosed", EINVAL, 232, EPIPE},
	{"PipeNotConnected", EINVAL, 233, EPIPE},
	{"PipeEndedAsInvalid", EINVAL, 109, EPIPE},
	{"PipeEnded", EPIPE, 109, EPIPE},
	// Windows: other codes keep the C runtime's errno.
	{"InvalidParameter", EINVAL, 87, EINVAL},
	{"DiskFullOnWindows", ENOSPC, 112, ENOSPC},
	{"ClosedHandle", EBADF, 6, EBADF},
	{"PipeCodeWithAnotherErrno", EBADF, 232, EBADF},
	{"NoErrnoWithAPipeCode", 0, 232, EIO},
};

INSTANTIATE_TEST_SUITE_P(, WriteErrorCause, testing::ValuesIn(failures), CaseName());

} // namespace
