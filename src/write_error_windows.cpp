#include <cerrno>
#include <cstdlib>

#include <windows.h>

#include "write_error.h"

static_assert(ERROR_BROKEN_PIPE == 109 && ERROR_NO_DATA == 232 && ERROR_PIPE_NOT_CONNECTED == 233,
	      "the pipe's codes that write_error_of knows");

// The C runtime keeps the system's code for the failure that set errno in
// _doserrno.
int write_error()
{
	return write_error_of(errno, _doserrno);
}
