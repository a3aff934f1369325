// Preloaded into the program under test: its wait for input faults for real,
// as a bad pointer in the program itself would.

#include <csignal>
#include <cstdint>

#include <sys/select.h>

extern "C" int pselect(int, fd_set *, fd_set *, fd_set *, const struct timespec *, const sigset_t *)
{
	// Through a pointer the compiler cannot see the value of.
	int *volatile bad = reinterpret_cast<int *>(std::uintptr_t{8});
	*bad = 0;
	return -1;
}
