#ifndef TIMES_TABLE_TESTS_REST_OF_KEY_TIME_H
#define TIMES_TABLE_TESTS_REST_OF_KEY_TIME_H

#include <chrono>

#include "rest_of_key.h"

// How long the rest of a key may take to follow its first byte, as the
// program has it. The tests' gaps within a key and their bounds on the
// wait for a lone Escape are taken from it.
inline constexpr std::chrono::milliseconds rest_of_key =
	std::chrono::duration_cast<std::chrono::milliseconds>(
		std::chrono::nanoseconds(rest_of_key_ns));

#endif
