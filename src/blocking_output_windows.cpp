#include "blocking_output.h"

// A console's output blocks while it is held: nothing to do.
void make_output_blocking() {}
