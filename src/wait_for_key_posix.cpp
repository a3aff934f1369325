// Waiting for a key on POSIX, where the shell has no "pause".
//
// On a terminal: prompt on standard error, take one key in single-key mode
// without echo, and put the terminal back as it was on every way out. A
// signal that comes during the wait is caught, the terminal is restored,
// and the signal is then sent again under its old disposition, so that the
// program ends or stops as it would have; after a stop the wait goes on.
//
// Anywhere else: read one byte, and nothing past it.

#include <cerrno>
#include <csignal>
#include <cstddef>

#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include "key_sequence.h"
#include "wait_for_key.h"

namespace {

constexpr char prompt[] = "Press any key to continue . . . ";

// How long the rest of a key's bytes may take to follow its first one.
constexpr long rest_of_key_ns = 100'000'000;

// Every signal whose default would end or stop the program while the
// terminal is in single-key mode, but the two that cannot be caught.
constexpr int caught[] = {SIGALRM, SIGHUP,  SIGINT,  SIGPIPE, SIGPROF, SIGQUIT,  SIGTERM,
			  SIGTSTP, SIGTTIN, SIGTTOU, SIGUSR1, SIGUSR2, SIGVTALRM};
constexpr std::size_t ncaught = sizeof caught / sizeof caught[0];

volatile std::sig_atomic_t pending[ncaught];

extern "C" void on_signal(int sig)
{
	for (std::size_t i = 0; i < ncaught; i++)
		if (caught[i] == sig)
			pending[i] = 1;
}

bool any_pending()
{
	for (std::size_t i = 0; i < ncaught; i++)
		if (pending[i] != 0)
			return true;
	return false;
}

bool is_stop(int sig)
{
	return sig == SIGTSTP || sig == SIGTTIN || sig == SIGTTOU;
}

void put(const char *s, std::size_t n)
{
	while (n > 0) {
		ssize_t w = write(STDERR_FILENO, s, n);
		if (w < 0 && errno == EINTR)
			continue;
		if (w <= 0)
			return;
		s += w;
		n -= static_cast<std::size_t>(w);
	}
}

// Reads one byte once it comes, or within the timeout when there is one.
// The caught signals are blocked but for the wait itself, so none can slip
// in between a look at what is pending and going to sleep. False at end of
// file, on an error, on a timeout or when a signal came.
bool read_byte(unsigned char *c, const struct timespec *timeout, const sigset_t &unblocked)
{
	for (;;) {
		if (any_pending())
			return false;
		fd_set in;
		FD_ZERO(&in);
		FD_SET(STDIN_FILENO, &in);
		int r = pselect(STDIN_FILENO + 1, &in, nullptr, nullptr, timeout, &unblocked);
		if (r < 0 && errno == EINTR)
			continue;
		if (r <= 0)
			return false;
		return read(STDIN_FILENO, c, 1) == 1;
	}
}

// Takes one key: its first byte, then the rest of its sequence as far as it
// comes in time, so that nothing of it is left for whoever reads next.
void read_key(const sigset_t &unblocked)
{
	const struct timespec rest_of_key = {0, rest_of_key_ns};
	unsigned char key[max_key_length];
	for (std::size_t n = 0; n < max_key_length; n++) {
		if (!read_byte(&key[n], n == 0 ? nullptr : &rest_of_key, unblocked))
			return;
		if (key_is_whole(key, n + 1))
			return;
	}
}

// One attempt at the wait; true when it was cut short by a stop, so that it
// is to be made again once the program is continued.
bool wait_once()
{
	for (std::size_t i = 0; i < ncaught; i++)
		pending[i] = 0;

	// Handlers first, so that the stop the terminal sends when the program
	// changes its modes from the background is caught like any other.
	// Signals the program was started to ignore stay ignored.
	struct sigaction old[ncaught];
	bool installed[ncaught];
	struct sigaction sa = {};
	sa.sa_handler = on_signal;
	sigemptyset(&sa.sa_mask);
	sigset_t block;
	sigemptyset(&block);
	for (std::size_t i = 0; i < ncaught; i++) {
		installed[i] = sigaction(caught[i], nullptr, &old[i]) == 0 &&
			       old[i].sa_handler != SIG_IGN &&
			       sigaction(caught[i], &sa, nullptr) == 0;
		if (installed[i])
			sigaddset(&block, caught[i]);
	}

	struct termios saved;
	bool changed = false;
	if (tcgetattr(STDIN_FILENO, &saved) == 0) {
		struct termios single = saved;
		single.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
		single.c_lflag |= ISIG;
		single.c_cc[VMIN] = 1;
		single.c_cc[VTIME] = 0;
		// Keys pressed before the prompt are not taken for its answer.
		changed = tcsetattr(STDIN_FILENO, TCSAFLUSH, &single) == 0;
	}

	sigset_t unblocked;
	sigprocmask(SIG_BLOCK, &block, &unblocked);
	if (!any_pending()) {
		put(prompt, sizeof prompt - 1);
		read_key(unblocked);
		put("\n", 1);
	}
	// Still blocked, the stop the terminal would send a background
	// program for this does not keep the modes from being put back.
	if (changed)
		while (tcsetattr(STDIN_FILENO, TCSANOW, &saved) < 0 && errno == EINTR)
			continue;
	sigprocmask(SIG_SETMASK, &unblocked, nullptr);

	for (std::size_t i = 0; i < ncaught; i++)
		if (installed[i])
			sigaction(caught[i], &old[i], nullptr);

	// With the terminal as it was, let each signal do what it would have
	// done. A stop comes back here once the program is continued.
	bool stopped = false;
	for (std::size_t i = 0; i < ncaught; i++) {
		if (pending[i] == 0)
			continue;
		kill(getpid(), caught[i]);
		stopped = stopped || is_stop(caught[i]);
	}
	return stopped;
}

} // namespace

void wait_for_key()
{
	if (isatty(STDIN_FILENO) == 0) {
		unsigned char c;
		while (read(STDIN_FILENO, &c, 1) < 0 && errno == EINTR)
			continue;
		return;
	}
	while (wait_once())
		continue;
}
