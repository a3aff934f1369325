#include <cerrno>

#include "write_error.h"

// errno says it all: the system has no code of its own.
int write_error()
{
	return write_error_of(errno, 0);
}
