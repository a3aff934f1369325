#include <cerrno>

#include "write_error.h"

namespace {

// The Windows codes of a write to a pipe whose reader has gone:
// ERROR_BROKEN_PIPE, ERROR_NO_DATA ("The pipe is being closed") and
// ERROR_PIPE_NOT_CONNECTED. The C runtime maps only the first to EPIPE, and
// the others to EINVAL, which names no cause.
constexpr unsigned long pipe_without_a_reader[] = {109, 232, 233};

} // namespace

int write_error_of(int error, unsigned long system_error)
{
	// Not every C library sets errno for each failed write.
	if (error == 0)
		return EIO;
	if (error == EINVAL)
		for (unsigned long code : pipe_without_a_reader)
			if (system_error == code)
				return EPIPE;
	return error;
}
