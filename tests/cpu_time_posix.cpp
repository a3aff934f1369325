#include "cpu_time.h"

// POSIX tells a process's processor time to its parent only once it has
// ended, and every system has its own way to read it before.
std::optional<std::chrono::milliseconds> cpu_time_of(pid_t)
{
	return std::nullopt;
}
