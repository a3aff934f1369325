#ifndef TIMES_TABLE_SAME_TERMINAL_H
#define TIMES_TABLE_SAME_TERMINAL_H

#include <sys/types.h>

// What tells the terminal that a descriptor is open on from another, as
// the system reports it.
struct TerminalIdentity {
	bool known;       // fstat told of it
	dev_t device;     // the file system of the node it was opened by
	ino_t inode;      // that node
	bool master_side; // a pseudo-terminal's master side
	bool controlling; // the calling process's controlling terminal
};

// Whether reopened, opened by the name of the terminal that stream is on,
// is that same terminal. Only where that can be shown: a node whose every
// open is a terminal of its own, as /dev/ptmx, or the one of whoever opens
// it, as /dev/tty, shows nothing by itself.
bool is_same_terminal(const TerminalIdentity &stream, const TerminalIdentity &reopened);

// The identity of the terminal that fd is open on.
TerminalIdentity terminal_identity(int fd);

// Whether reopened, opened by the name of the terminal that stream is on,
// is that same terminal.
bool opens_the_same_terminal(int stream, int reopened);

#endif
