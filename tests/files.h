// Open files and descriptors: reading them, and waiting for them.

#ifndef TIMES_TABLE_TESTS_FILES_H
#define TIMES_TABLE_TESTS_FILES_H

#include <chrono>
#include <string>

// Whether fd has something to read, or its end, within the timeout. Not
// poll: not every system's supports devices.
bool readable_within(int fd, std::chrono::milliseconds timeout);

// /dev/full opened for writing, where every write fails for want of space:
// -1 where the system has no such device, which not every one has.
int open_full_device();

// The whole contents of an open file, from its start.
std::string contents(int fd);
// The whole contents of the file at path: empty, and the test failed, when
// it cannot be opened.
std::string contents(const std::string &path);

#endif
