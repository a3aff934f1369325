#ifndef TIMES_TABLE_REST_OF_KEY_H
#define TIMES_TABLE_REST_OF_KEY_H

// How long the rest of a key's bytes may take to follow its first one, in
// nanoseconds. Past it, a lone Escape is a key of its own. The tests take
// their gaps and bounds from it, and the manual page its value.
constexpr long rest_of_key_ns = 100'000'000;

#endif
