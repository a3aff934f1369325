#ifndef TIMES_TABLE_WAIT_FOR_KEY_H
#define TIMES_TABLE_WAIT_FOR_KEY_H

// Blocks until the user has pressed a key, or returns at once where no key
// can come. The terminal's modes are put back as the wait last found them,
// where the terminal still has the wait's own: modes that another program
// set meanwhile stay, and after a stop and fg the modes found anew are the
// ones put back. SIGKILL and SIGSTOP, which no program can catch, leave
// the wait's own.
void wait_for_key();

#endif
