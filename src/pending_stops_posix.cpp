#include "pending_stops.h"

// POSIX has no call that shows a pending signal to pselect: the wait's
// handler records the stop instead.
int watch_for_pending(int)
{
	return -1;
}
