// ptsname is in the X/Open System Interfaces of POSIX.1-2008: asked for
// here, also in a build that has POSIX alone in view.
#define _XOPEN_SOURCE 700

#include <cstdlib>

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "same_terminal.h"

namespace {

// ptsname names the slave side of a master side, and fails on any other
// descriptor. Without those interfaces there are no pseudo-terminals to
// tell apart.
bool is_master_side(int fd)
{
#if defined(_XOPEN_UNIX) && _XOPEN_UNIX > 0
	return ptsname(fd) != nullptr;
#else
	(void)fd;
	return false;
#endif
}

} // namespace

// tcgetpgrp fails on any terminal but the calling process's controlling
// terminal. It is asked rather than tcgetsid, which says the same: the
// wait calls it already, so the dynamic loader binds no other function at
// every start.
TerminalIdentity terminal_identity(int fd)
{
	TerminalIdentity id = {};
	struct stat st;
	if (fstat(fd, &st) != 0)
		return id;
	id.known = true;
	id.device = st.st_dev;
	id.inode = st.st_ino;
	id.master_side = is_master_side(fd);
	id.controlling = tcgetpgrp(fd) != -1;
	return id;
}

bool opens_the_same_terminal(int stream, int reopened)
{
	return is_same_terminal(terminal_identity(stream), terminal_identity(reopened));
}
