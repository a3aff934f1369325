// Preloaded into the program under test: its wait for input faults for real,
// as a bad pointer in the program itself would.
//
// FAULT=bus makes it a bus error, a store into a mapped file past its end;
// else it is a store through a bad pointer.
//
// PRELOAD_FIRED=PATH names a file that "fault" is added to, as a line, just
// before the fault, so that a test can tell that it came.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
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

// A page mapped from an empty file: a store into it faults with SIGBUS.
volatile char *past_the_end()
{
	char path[] = "/tmp/fault-in-pselect-XXXXXX";
	int fd = mkstemp(path);
	if (fd < 0)
		return nullptr;
	unlink(path);
	long size = sysconf(_SC_PAGESIZE);
	void *page = mmap(nullptr, static_cast<std::size_t>(size > 0 ? size : 4096),
			  PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
	close(fd);
	return page == MAP_FAILED ? nullptr : static_cast<volatile char *>(page);
}

} // namespace

extern "C" int pselect(int, fd_set *, fd_set *, fd_set *, const struct timespec *, const sigset_t *)
{
	const char *kind = std::getenv("FAULT");
	if (kind != nullptr && std::strcmp(kind, "bus") == 0) {
		volatile char *page = past_the_end();
		if (page == nullptr)
			return -1;
		note();
		*page = 0;
		return -1;
	}
	note();
	// Through a pointer the compiler cannot see the value of.
	int *volatile bad = reinterpret_cast<int *>(std::uintptr_t{8});
	*bad = 0;
	return -1;
}
