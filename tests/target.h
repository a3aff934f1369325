// What differs between the platforms the program is built for, as a user
// sees it.

#ifndef TIMES_TABLE_TESTS_TARGET_H
#define TIMES_TABLE_TESTS_TARGET_H

#include <cstddef>
#include <vector>

extern const bool on_windows;
// How each line of the table ends in a file.
extern const char *const line_end;
// What the wait writes to standard output when standard input is no terminal.
extern const char *const wait_output_off_terminal;
// The start of the prompt that the wait shows on a terminal.
extern const char *const prompt_start;

// The cases of a table that hold on the platform the program is built for:
// on Windows, all but those marked posix_only.
template <class Case, std::size_t n> std::vector<Case> on_this_platform(const Case (&all)[n])
{
	std::vector<Case> here;
	for (const Case &c : all)
		if (!on_windows || !c.posix_only)
			here.push_back(c);
	return here;
}

#endif
