#include <fcntl.h>
#include <unistd.h>

#include "blocking_output.h"
#include "same_terminal.h"

// O_NONBLOCK belongs to an open file description that other processes
// share, so it stays as it is. Standard output is pointed at a blocking
// one of the program's own for that same terminal instead. Where the
// terminal cannot be opened again by its name, or the name may open
// another, standard output stays as it was. Standard output is closed and
// the new one takes its number by F_DUPFD, not by dup2: fcntl is called
// anyway, and each other function is one more for the dynamic loader to
// bind at every start.
void make_output_blocking()
{
	int flags = fcntl(STDOUT_FILENO, F_GETFL);
	if (flags < 0 || (flags & O_NONBLOCK) == 0)
		return;
	const char *name = ttyname(STDOUT_FILENO);
	if (name == nullptr)
		return;
	int own = open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
	if (own < 0)
		return;
	if (opens_the_same_terminal(STDOUT_FILENO, own)) {
		close(STDOUT_FILENO);
		fcntl(own, F_DUPFD, STDOUT_FILENO);
	}
	close(own);
}
