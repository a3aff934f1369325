#ifndef TIMES_TABLE_WRITE_ERROR_H
#define TIMES_TABLE_WRITE_ERROR_H

// Why the table could not be written, as an errno value whose strerror text
// names the cause: from what the C library and the system left after the
// failed write. One implementation for each platform.
int write_error();

// The same decided from its parts: error, the errno that the C library set,
// and system_error, the system's own code for the failure, 0 where the
// system gives none apart from errno.
int write_error_of(int error, unsigned long system_error);

#endif
