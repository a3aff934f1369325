// What the system tells of another running process, where it tells it.

#ifndef TIMES_TABLE_TESTS_PROCESS_H
#define TIMES_TABLE_TESTS_PROCESS_H

#include <chrono>
#include <optional>

#include <sys/types.h>

// The processor time it has used, user and system time together, or
// nothing where it cannot be read.
std::optional<std::chrono::milliseconds> cpu_time_of(pid_t pid);

// Whether it sleeps in a read of its descriptor fd, or nothing where the
// system does not tell.
std::optional<bool> sleeps_in_read(pid_t pid, int fd);

#endif
