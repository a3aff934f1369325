#include "same_terminal.h"

// The same node is the same terminal but in two cases. A master side's
// node makes a new pseudo-terminal at each open. /dev/tty opens the
// controlling terminal of whoever opens it: where only one of the two is
// the program's controlling terminal, they are two terminals.
bool is_same_terminal(const TerminalIdentity &stream, const TerminalIdentity &reopened)
{
	return stream.known && !stream.master_side && stream.device == reopened.device &&
	       stream.inode == reopened.inode && stream.controlling == reopened.controlling;
}
