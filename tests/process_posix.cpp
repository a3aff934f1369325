#include "process.h"

// POSIX tells a process's processor time to its parent only once it has
// ended, and every system has its own way to read it before. Nor does it
// tell where another process sleeps.
std::optional<std::chrono::milliseconds> cpu_time_of(pid_t)
{
	return std::nullopt;
}

std::optional<bool> sleeps_in_read(pid_t, int)
{
	return std::nullopt;
}
