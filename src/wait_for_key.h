#ifndef TIMES_TABLE_WAIT_FOR_KEY_H
#define TIMES_TABLE_WAIT_FOR_KEY_H

// Blocks until the user has pressed a key, or returns at once where no key
// can come. Whatever happens, the terminal is left as it was found.
void wait_for_key();

#endif
