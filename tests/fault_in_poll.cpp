// Preloaded into the program under test: its wait for input faults for real,
// as a bad pointer in the program itself would.

#include <csignal>
#include <cstdint>

#include <poll.h>

extern "C" int ppoll(struct pollfd *, nfds_t, const struct timespec *, const sigset_t *) noexcept
{
	*reinterpret_cast<volatile int *>(std::uintptr_t{8}) = 0;
	return -1;
}
