// The processor time a running process has used, where the system tells it.

#ifndef TIMES_TABLE_TESTS_CPU_TIME_H
#define TIMES_TABLE_TESTS_CPU_TIME_H

#include <chrono>
#include <optional>

#include <sys/types.h>

// User and system time together, or nothing where it cannot be read.
std::optional<std::chrono::milliseconds> cpu_time_of(pid_t pid);

#endif
