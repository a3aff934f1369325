// times-table: write the multiplication table of 1 to 9, then wait for a key.

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "blocking_output.h"
#include "messages.h"
#include "wait_for_key.h"
#include "write_error.h"

int main()
{
	make_output_blocking();
	errno = 0; // so that it tells what a failed write met, and nothing older
	for (int row = 1; row < 10; row++) {
		for (int column = 1; column <= row; column++) {
			int product = row * column;
			std::printf("%d*%d=%d ", column, row, product);
			if (column == row)
				std::printf("\n");
		}
	}

	// The whole table leaves the program before the wait starts, so that
	// nothing the wait writes can come before it and a failure is known.
	// The stream's error indicator has the last word: not every C library
	// has each failing call return a failure.
	bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
	if (failed) {
		int why = write_error();
		speak_the_users_language();
		// TRANSLATORS: said when the table could not be written, as in
		// "times-table: write error: No space left on device".
		std::fprintf(stderr, "times-table: %s: %s\n", translated("write error"),
			     std::strerror(why));
	}

	wait_for_key();
	return failed ? 1 : 0;
}
