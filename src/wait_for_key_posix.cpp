#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstring>

#include <sys/select.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "key_sequence.h"
#include "messages.h"
#include "wait_for_key.h"

namespace {

// How long the rest of a key's bytes may take to follow its first one.
constexpr long rest_of_key_ns = 100'000'000;

// In the user's language, taken once the wait knows it will prompt.
const char *prompt;

// Shared with the signal handler, which puts the modes back itself.
struct termios saved_modes;
volatile std::sig_atomic_t modes_changed; // saved_modes are to be put back
volatile std::sig_atomic_t resumed;       // a signal came and went: set the wait up again

// Room for every signal number a sigset_t can hold.
constexpr int signal_slots = sizeof(sigset_t) * CHAR_BIT + 1;

sigset_t caught_signals;
sigset_t stop_signals;
struct sigaction our_action;
struct sigaction old_actions[signal_slots];

enum class Wait { done, resumed_after_stop };

bool is_stop(int sig)
{
	return sig == SIGTSTP || sig == SIGTTIN || sig == SIGTTOU;
}

// The highest signal number there is: past the standard signals, the
// real-time ones where the system has them. Numbers below it that are no
// signal, or that the C library keeps for itself, sigaction refuses.
int highest_signal()
{
	int highest = std::max({SIGABRT, SIGALRM, SIGBUS,  SIGCHLD,   SIGCONT, SIGFPE,  SIGHUP,
				SIGILL,  SIGINT,  SIGKILL, SIGPIPE,   SIGPROF, SIGQUIT, SIGSEGV,
				SIGSTOP, SIGSYS,  SIGTERM, SIGTRAP,   SIGTSTP, SIGTTIN, SIGTTOU,
				SIGURG,  SIGUSR1, SIGUSR2, SIGVTALRM, SIGXCPU, SIGXFSZ});
#ifdef SIGRTMAX
	highest = std::max(highest, SIGRTMAX);
#endif
	return std::min(highest, signal_slots - 1);
}

// Whether the default action of sig ends or stops the program, and a
// handler can be put in its place. Where the system has them, the window
// size and status request signals are ignored by default.
bool is_catchable_end_or_stop(int sig)
{
	switch (sig) {
	case SIGKILL:
	case SIGSTOP:
	case SIGCHLD:
	case SIGCONT:
	case SIGURG:
#ifdef SIGWINCH
	case SIGWINCH:
#endif
#ifdef SIGINFO
	case SIGINFO:
#endif
		return false;
	default:
		return true;
	}
}

void put_modes_back()
{
	while (modes_changed != 0 && tcsetattr(STDIN_FILENO, TCSANOW, &saved_modes) < 0 &&
	       errno == EINTR)
		continue;
	modes_changed = 0;
}

// Puts the terminal back, then lets the signal do what it would have done.
// Acting here rather than in the main line means a fault signal never
// returns to its faulting instruction, and no blocked write or read can hold
// a signal off.
extern "C" void on_signal(int sig)
{
	int saved_errno = errno;
	put_modes_back();
	sigaction(sig, &old_actions[sig], nullptr);
	raise(sig);
	// Delivered as soon as it is unblocked: the program ends here, or stops
	// here until it is continued. A signal whose default turns out to be
	// to ignore it passes, and the wait is set up again.
	sigset_t just_this;
	sigemptyset(&just_this);
	sigaddset(&just_this, sig);
	sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
	sigaction(sig, &our_action, nullptr);
	resumed = 1;
	errno = saved_errno;
}

// Every signal whose default would end or stop the program, real-time ones
// included, but those it was started to ignore.
void catch_signals()
{
	sigemptyset(&caught_signals);
	sigemptyset(&stop_signals);
	int highest = highest_signal();
	for (int sig = 1; sig <= highest; sig++) {
		if (!is_catchable_end_or_stop(sig) ||
		    sigaction(sig, nullptr, &old_actions[sig]) != 0 ||
		    old_actions[sig].sa_handler == SIG_IGN)
			continue;
		sigaddset(&caught_signals, sig);
		if (is_stop(sig))
			sigaddset(&stop_signals, sig);
	}
	// No SA_RESTART: a read that a stop cut short returns, and the wait is
	// set up again.
	our_action.sa_handler = on_signal;
	our_action.sa_mask = caught_signals;
	our_action.sa_flags = 0;
	for (int sig = 1; sig <= highest; sig++)
		if (sigismember(&caught_signals, sig) == 1 &&
		    sigaction(sig, &our_action, nullptr) != 0)
			sigdelset(&caught_signals, sig);
}

void release_signals()
{
	int highest = highest_signal();
	for (int sig = 1; sig <= highest; sig++)
		if (sigismember(&caught_signals, sig) == 1)
			sigaction(sig, &old_actions[sig], nullptr);
}

void write_all(const char *s, std::size_t n)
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

// Non-canonical mode without echo, in which read returns at once with what
// there is, so that pselect is the one place the wait sleeps.
void enter_single_key_mode()
{
	if (tcgetattr(STDIN_FILENO, &saved_modes) != 0)
		return;
	struct termios single = saved_modes;
	single.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
	single.c_lflag |= ISIG;
	single.c_cc[VMIN] = 0;
	single.c_cc[VTIME] = 0;
	// Set first: a signal during the change puts back the modes just read,
	// which is harmless, while one right after it must not find it unset.
	modes_changed = 1;
	// TCSAFLUSH: keys pressed before the prompt are not taken for its answer.
	if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &single) != 0)
		modes_changed = 0;
}

enum class Read { byte, nothing, resumed_after_stop };

// Waits until standard input is readable, the timeout passes or a signal
// comes, with mask as the signal mask meanwhile. pselect works on a
// terminal everywhere; poll does not support devices on every system.
int wait_for_input(const struct timespec *timeout, const sigset_t *mask)
{
	fd_set in;
	FD_ZERO(&in);
	FD_SET(STDIN_FILENO, &in);
	return pselect(STDIN_FILENO + 1, &in, nullptr, nullptr, timeout, mask);
}

// Reads one byte from the terminal once it comes, or within the timeout when
// there is one. A byte that another reader of the terminal takes first is
// waited for again. A terminal that has hung up is readable and empty for
// good, as one whose byte was taken is only once: two such reads in a row,
// with no wait between them, are its end of file.
Read read_byte(unsigned char *c, const struct timespec *timeout)
{
	const struct timespec no_time = {0, 0};
	bool found_nothing = false;
	for (;;) {
		// Stops are held off between the look at resumed and the sleep;
		// pselect lets them in atomically with it.
		sigset_t saved_mask;
		sigprocmask(SIG_BLOCK, &stop_signals, &saved_mask);
		if (resumed != 0) {
			sigprocmask(SIG_SETMASK, &saved_mask, nullptr);
			return Read::resumed_after_stop;
		}
		int ready = wait_for_input(found_nothing ? &no_time : timeout, &saved_mask);
		int select_errno = errno;
		sigprocmask(SIG_SETMASK, &saved_mask, nullptr);
		if (ready < 0 && select_errno == EINTR)
			continue;
		if (ready < 0 || (ready == 0 && !found_nothing))
			return Read::nothing;
		if (ready == 0) {
			found_nothing = false;
			continue;
		}

		ssize_t n = read(STDIN_FILENO, c, 1);
		if (n == 1)
			return Read::byte;
		if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
			return Read::nothing;
		if (n == 0 && found_nothing)
			return Read::nothing; // the terminal hung up
		found_nothing = n == 0;
	}
}

// Takes one key: its first byte, then the rest of its sequence as far as it
// comes in time, so that nothing of it is left for whoever reads next.
Wait read_key()
{
	const struct timespec rest_of_key = {0, rest_of_key_ns};
	unsigned char key[max_key_length];
	for (std::size_t n = 0; n < max_key_length; n++) {
		switch (read_byte(&key[n], n == 0 ? nullptr : &rest_of_key)) {
		case Read::byte:
			if (key_is_whole(key, n + 1))
				return Wait::done;
			break;
		case Read::nothing:
			return Wait::done;
		case Read::resumed_after_stop:
			return Wait::resumed_after_stop;
		}
	}
	return Wait::done;
}

Wait wait_on_terminal()
{
	resumed = 0;
	enter_single_key_mode();
	Wait result = Wait::resumed_after_stop;
	if (resumed == 0) {
		write_all(prompt, std::strlen(prompt));
		result = read_key();
		write_all("\n", 1);
	}
	put_modes_back();
	return result;
}

// Reads one byte, and nothing past it. A non-blocking descriptor is waited
// on rather than made blocking: its flags belong to an open file
// description that other processes share.
void read_one_byte()
{
	unsigned char c;
	for (;;) {
		if (read(STDIN_FILENO, &c, 1) >= 0)
			return;
		if (errno == EINTR)
			continue;
		if (errno != EAGAIN && errno != EWOULDBLOCK)
			return;
		wait_for_input(nullptr, nullptr);
	}
}

// Whoever reads a pipe or a socket decides when its reader is done.
bool output_is_a_pipe()
{
	struct stat st;
	return fstat(STDOUT_FILENO, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

} // namespace

void wait_for_key()
{
	if (output_is_a_pipe())
		return;
	if (isatty(STDIN_FILENO) == 0) {
		read_one_byte();
		return;
	}
	speak_the_users_language();
	// TRANSLATORS: the prompt of the wait, shown until a key is pressed. It
	// ends as on Windows, in a blank, three dots with blanks between them,
	// and a blank for the cursor to wait after.
	prompt = translated("Press any key to continue . . . ");
	catch_signals();
	while (wait_on_terminal() == Wait::resumed_after_stop)
		continue;
	release_signals();
}
