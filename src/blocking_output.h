#ifndef TIMES_TABLE_BLOCKING_OUTPUT_H
#define TIMES_TABLE_BLOCKING_OUTPUT_H

// Makes a write to standard output wait until the terminal takes it, where
// it would fail instead: on a terminal whose open file description is
// non-blocking and whose output is held, as by Ctrl+S. Called before
// anything is written.
void make_output_blocking();

#endif
