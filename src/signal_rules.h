#ifndef TIMES_TABLE_SIGNAL_RULES_H
#define TIMES_TABLE_SIGNAL_RULES_H

// Which signals the wait on a terminal catches, and what it does with each:
// rules that hold on every POSIX system, apart from what any handler does.

// Whether the wait catches sig: every signal whose default would end or
// stop the program, and SIGCONT, so that it knows when it was continued.
// Signals that are ignored by default are left alone.
bool is_caught(int sig);

// Whether sig is one that a fault in the program raises. The system ends a
// program whose fault signal is blocked, whatever its handler.
bool is_fault(int sig);

// Whether sig stops the program by default: the stop signals that can be
// caught. SIGSTOP cannot be.
bool is_catchable_stop(int sig);

// The highest signal number there is: past the standard signals, the
// real-time ones where the system has them.
int highest_signal();

#endif
