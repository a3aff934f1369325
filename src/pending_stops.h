#ifndef TIMES_TABLE_PENDING_STOPS_H
#define TIMES_TABLE_PENDING_STOPS_H

// Whether the system can show a stop signal that is pending without taking
// it. Where it can, the wait leaves SIGTSTP blocked at its default action:
// the stop stays the system's own until the wait lets it in, and a SIGCONT
// that comes first discards it there. A stop that a handler records and
// the wait raises again would throw away a SIGCONT sent just before it.

// A descriptor that is readable while sig is pending and blocked, above
// the standard streams and within an fd_set; -1 where the system has none.
// A read would take the signal: the descriptor is only waited on.
int watch_for_pending(int sig);

#endif
