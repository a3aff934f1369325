// Preloaded into the program under test: its wait for input faults for real,
// as a bad pointer in the program itself would.
//
// PRELOAD_FIRED=PATH names a file that "fault" is added to, as a line, just
// before the fault, so that a test can tell that it came.

#include <cstdint>
#include <cstdlib>

#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

namespace {

void note()
{
	const char *path = std::getenv("PRELOAD_FIRED");
	if (path == nullptr || path[0] == '\0')
		return;
	int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
	if (fd < 0)
		return;
	(void)write(fd, "fault\n", 6);
	close(fd);
}

} // namespace

extern "C" int pselect(int, fd_set *, fd_set *, fd_set *, const struct timespec *, const sigset_t *)
{
	note();
	// Through a pointer the compiler cannot see the value of.
	int *volatile bad = reinterpret_cast<int *>(std::uintptr_t{8});
	*bad = 0;
	return -1;
}
