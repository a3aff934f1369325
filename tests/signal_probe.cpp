// A program of the tests' own, built for the program's platform and run as
// the program is, under the same emulator: it catches every signal it can,
// says when it is ready, and then writes the number of the signal that
// reached it.

#include <climits>
#include <csignal>
#include <cstddef>

#include <unistd.h>

namespace {

extern "C" void on_signal(int sig)
{
	char text[16];
	char *end = text + sizeof text;
	char *at = end;
	*--at = '\n';
	do
		*--at = static_cast<char>('0' + sig % 10);
	while ((sig /= 10) > 0);
	(void)write(STDOUT_FILENO, at, static_cast<std::size_t>(end - at));
	_exit(0);
}

} // namespace

int main()
{
	struct sigaction caught = {};
	caught.sa_handler = on_signal;
	sigfillset(&caught.sa_mask);
	for (int sig = 1; sig <= static_cast<int>(sizeof(sigset_t) * CHAR_BIT); sig++)
		sigaction(sig, &caught, nullptr);
	(void)write(STDOUT_FILENO, "ready\n", 6);
	for (;;)
		pause();
}
