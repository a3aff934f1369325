// The wait for a key on POSIX systems. It takes one of three paths:
//
// - Standard output is a pipe or a socket: no wait. Whoever reads it
//   decides when the user is done.
// - Standard input is not a terminal: one byte is read, and nothing past it.
// - Standard input is a terminal: the prompt goes to standard error, the
//   terminal goes into single-key mode, one key is read, and the terminal's
//   modes are put back as they were found.
//
// The rule for signals on the terminal path:
//
// - The main line holds the caught signals blocked. They come in only where
//   it sleeps in pselect, writes the prompt or reads a byte, so every look at
//   shared state and the act that follows it see the same state.
// - A signal that ends the program is acted on in its handler: it puts the
//   terminal back and raises the signal again with its old action. This way
//   a stalled write cannot hold it off.
// - A fault signal is blocked only for the few stores that write the
//   handlers' state, before the terminal is changed: blocked, the system
//   would end the program without running the handler.
// - The handlers of the stop signals and of SIGCONT only record them. The
//   main line puts the terminal back, stops, and sets single-key mode again
//   once it is continued.
// - The program changes the terminal and prompts only while its process
//   group is the terminal's foreground group. It puts the modes back only
//   while the terminal still has the ones it set.

#include <algorithm>
#include <cerrno>
#include <clocale>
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

bool output_is_a_pipe();
void read_one_byte();
void wait_on_terminal(const char *prompt);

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
	// Keys come in the locale's encoding, also in a build without
	// translations.
	std::setlocale(LC_CTYPE, "");
	// TRANSLATORS: the prompt of the wait, shown until a key is pressed.
	// Use the words of the Windows command "pause" in your language. Keep
	// the ending as it is: a blank, three dots with blanks between them,
	// and a blank for the cursor to wait after.
	wait_on_terminal(translated("Press any key to continue . . . "));
}

namespace {

// Whoever reads a pipe or a socket decides when its reader is done.
bool output_is_a_pipe()
{
	struct stat st;
	return fstat(STDOUT_FILENO, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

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

// The terminal path. -------------------------------------------------------

// How long the rest of a key's bytes may take to follow its first one.
constexpr long rest_of_key_ns = 100'000'000;
// How often the wait looks whether it is in the foreground again, and
// whether another program in its job has set the terminal's modes.
constexpr long look_ns = 100'000'000;

// Shared with the handlers.
struct termios saved_modes;
volatile std::sig_atomic_t modes_changed;  // saved_modes are to be put back
volatile std::sig_atomic_t stop_requested; // a stop signal to act on, or 0
volatile std::sig_atomic_t continued;      // SIGCONT came, after any stop request
volatile std::sig_atomic_t modes_put_back; // a handler put the modes back and the program went on

// The modes the wait set, as the terminal reports them.
struct termios single_key_modes;

// Every signal number there is, up to the highest that any system has.
constexpr int max_caught = 128;
struct Caught {
	int sig;
	struct sigaction old;
};
Caught caught[max_caught];
int caught_count;
sigset_t caught_signals; // all that the program catches
sigset_t held_signals;   // those the main line holds blocked

// What the wait must do with the terminal before it reads on: nothing, set
// single-key mode again with the prompt still on the screen, or take the
// terminal anew and prompt again.
enum class Take { done, quietly, with_prompt };
enum class Taken { yes, not_in_foreground, failed };

void catch_signals();
void release_signals();
bool in_foreground();
bool still_single_key_mode();
bool modes_taken_away();
Taken take_terminal(bool flush);
Take act_on_stop(Take due);
void put_modes_back();
bool write_all(const char *s, std::size_t n, const sigset_t *mask);

enum class Key { unfinished, whole, none, look_again };
Key read_key_byte(unsigned char *key, std::size_t *n, Encoding encoding, const sigset_t *mask);

void wait_on_terminal(const char *prompt)
{
	catch_signals();
	sigset_t original_mask;
	sigprocmask(SIG_BLOCK, &held_signals, &original_mask);
	// The mask the program came with, for the wait's sleeps, but never with
	// SIGCONT blocked: its handler only notes that the program was continued.
	sigset_t waiting_mask = original_mask;
	sigdelset(&waiting_mask, SIGCONT);
	const Encoding encoding = key_encoding();
	const struct timespec look = {0, look_ns};

	bool line_started = false; // some of a prompt is on the screen
	bool prompted = false;     // all of the prompt is, for this time in single-key mode
	Take take = Take::with_prompt;
	unsigned char key[max_key_length];
	std::size_t n = 0;
	for (;;) {
		if (stop_requested != 0)
			take = act_on_stop(take);
		if (continued != 0 || modes_put_back != 0) {
			continued = 0;
			modes_put_back = 0;
			if (take == Take::done && modes_taken_away())
				take = Take::with_prompt;
		}
		if (!in_foreground()) {
			// Keys typed now are for whoever has the terminal.
			pselect(0, nullptr, nullptr, nullptr, &look, &waiting_mask);
			if (take == Take::done && modes_taken_away())
				take = Take::with_prompt;
			continue;
		}
		if (take != Take::done) {
			Taken taken = take_terminal(take == Take::with_prompt);
			if (taken == Taken::failed)
				break;
			if (taken == Taken::not_in_foreground)
				continue;
			n = 0;
			if (take == Take::with_prompt || !prompted) {
				if (line_started)
					write_all("\n", 1, &waiting_mask);
				line_started = true;
				prompted = write_all(prompt, std::strlen(prompt), &waiting_mask);
			}
			take = Take::done;
			continue; // a signal may have come during the prompt
		}

		Key k = read_key_byte(key, &n, encoding, &waiting_mask);
		if (k == Key::whole || k == Key::none)
			break;
		if (k == Key::look_again && modes_taken_away())
			take = Take::with_prompt;
	}
	if (line_started)
		write_all("\n", 1, &waiting_mask);

	put_modes_back();
	// Signals still pending now do what they would have done.
	int stop = stop_requested;
	release_signals();
	if (stop != 0)
		raise(stop);
	sigprocmask(SIG_SETMASK, &original_mask, nullptr);
}

// Signals. -----------------------------------------------------------------

bool is_stop(int sig)
{
	return sig == SIGTSTP || sig == SIGTTIN || sig == SIGTTOU;
}

// Signals that a fault in the program raises: the system ends a program
// whose fault signal is blocked, whatever its handler.
bool is_fault(int sig)
{
	return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL ||
	       sig == SIGTRAP || sig == SIGSYS;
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
	return highest;
}

// Whether the program catches sig: every signal whose default would end or
// stop it, and SIGCONT, so that it knows when it was continued. Signals
// that are ignored by default, where a system has them, are left alone: the
// window size and status requests, FreeBSD's thread signals, and SIGIO
// where it is not Linux's SIGPOLL, which ends a program.
bool is_caught(int sig)
{
	switch (sig) {
	case SIGKILL:
	case SIGSTOP:
	case SIGCHLD:
	case SIGURG:
#ifdef SIGWINCH
	case SIGWINCH:
#endif
#ifdef SIGINFO
	case SIGINFO:
#endif
#ifdef SIGTHR
	case SIGTHR:
#endif
#ifdef SIGLIBRT
	case SIGLIBRT:
#endif
#if defined(SIGIO) && (!defined(SIGPOLL) || SIGIO != SIGPOLL)
	case SIGIO:
#endif
		return false;
	default:
		return true;
	}
}

const struct sigaction *old_action(int sig)
{
	for (int i = 0; i < caught_count; i++)
		if (caught[i].sig == sig)
			return &caught[i].old;
	return nullptr;
}

// Puts the terminal back, then lets sig do once what its old action does:
// end the program, stop it until it is continued, or nothing. The signal
// is blocked again before its handler is put back, so that handlers never
// nest.
void let_old_action_happen(int sig)
{
	put_modes_back();
	struct sigaction ours;
	sigaction(sig, old_action(sig), &ours);
	raise(sig);
	sigset_t just_this;
	sigemptyset(&just_this);
	sigaddset(&just_this, sig);
	sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
	sigprocmask(SIG_BLOCK, &just_this, nullptr);
	sigaction(sig, &ours, nullptr);
}

// It runs only where the main line lets signals in, or on a fault. A fault
// never returns to its faulting instruction.
extern "C" void on_ending_signal(int sig)
{
	int saved_errno = errno;
	let_old_action_happen(sig);
	// Still here: the signal's default is to ignore it.
	modes_put_back = 1;
	errno = saved_errno;
}

// A continue that comes after this stop request cancels it.
extern "C" void on_stop_signal(int sig)
{
	stop_requested = sig;
	continued = 0;
}

extern "C" void on_continue(int)
{
	continued = 1;
}

// Every signal whose default would end or stop the program, real-time ones
// included, but those it was started to ignore; and SIGCONT in any case,
// since a handler for it changes nothing that anyone else sees.
void catch_signals()
{
	sigemptyset(&caught_signals);
	sigemptyset(&held_signals);
	caught_count = 0;
	stop_requested = 0;
	continued = 0;
	modes_put_back = 0;
	// First pass: find them all, so that each handler then runs with every
	// other caught signal blocked and no handler interrupts another.
	int highest = highest_signal();
	for (int sig = 1; sig <= highest && caught_count < max_caught; sig++) {
		Caught &c = caught[caught_count];
		if (!is_caught(sig) || sigaction(sig, nullptr, &c.old) != 0 ||
		    (c.old.sa_handler == SIG_IGN && sig != SIGCONT))
			continue;
		c.sig = sig;
		caught_count++;
		sigaddset(&caught_signals, sig);
		if (!is_fault(sig))
			sigaddset(&held_signals, sig);
	}
	// Second pass: put the handlers in. No SA_RESTART: a blocked read or
	// write that a signal cuts short returns.
	struct sigaction ours = {};
	ours.sa_mask = caught_signals;
	ours.sa_flags = 0;
	for (int i = 0; i < caught_count; i++) {
		int sig = caught[i].sig;
		ours.sa_handler = sig == SIGCONT ? on_continue
				  : is_stop(sig) ? on_stop_signal
						 : on_ending_signal;
		sigaction(sig, &ours, nullptr);
	}
}

void release_signals()
{
	for (int i = 0; i < caught_count; i++)
		sigaction(caught[i].sig, &caught[i].old, nullptr);
}

// Stops as the stop signal that came would have stopped the program, with
// the terminal put back meanwhile. Gives what the wait must then do with
// the terminal, where it was to do due.
Take act_on_stop(Take due)
{
	int sig = stop_requested;
	stop_requested = 0;
	// A SIGCONT that came after the stop signal has already continued the
	// program; stopping now would throw it away and stop for good.
	sigset_t pending;
	sigpending(&pending);
	if (continued != 0 || sigismember(&pending, SIGCONT) == 1)
		return due;
	let_old_action_happen(sig); // stops here
	// A stop that the system discarded, as it does in an orphaned process
	// group, leaves SIGCONT unsent, and the prompt still on the screen.
	sigpending(&pending);
	if (sigismember(&pending, SIGCONT) == 1)
		return Take::with_prompt;
	return due == Take::done ? Take::quietly : due;
}

// The terminal. -----------------------------------------------------------

// A terminal that is not the program's controlling terminal has no
// foreground group for it, and so is always the program's to use.
bool in_foreground()
{
	pid_t foreground = tcgetpgrp(STDIN_FILENO);
	return foreground < 0 || foreground == getpgrp();
}

// Field by field: a struct termios may have padding, and fields past those
// POSIX names. Every struct termios the wait reads into starts zeroed:
// c_cc may hold more entries than tcgetattr fills in, as musl's 32 against
// the 19 that Linux writes, and those are compared too.
bool same_modes(const struct termios &a, const struct termios &b)
{
	return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
	       a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Whether the terminal is still in the modes the wait set.
bool still_single_key_mode()
{
	struct termios now = {};
	return modes_changed != 0 && tcgetattr(STDIN_FILENO, &now) == 0 &&
	       same_modes(now, single_key_modes);
}

// Sets the terminal's modes, but only in the foreground. With SIGTTOU let
// in, the terminal itself refuses a change from the background, even after
// a stop that came just after the look at the foreground group. Where the
// program was started to ignore SIGTTOU, it looks again after the change.
bool set_in_foreground(const struct termios &modes)
{
	sigset_t ttou;
	sigemptyset(&ttou);
	if (sigismember(&held_signals, SIGTTOU) == 1)
		sigaddset(&ttou, SIGTTOU);
	sigprocmask(SIG_UNBLOCK, &ttou, nullptr);
	int result = tcsetattr(STDIN_FILENO, TCSANOW, &modes);
	int set_errno = errno;
	sigprocmask(SIG_BLOCK, &ttou, nullptr);
	errno = set_errno;
	return result == 0;
}

// Whether the terminal has lost the modes the wait set: a handler put the
// found ones back, or another program has set its own, as a shell does
// after SIGSTOP, or a pager in the same job that ends. The wait then no
// longer puts the modes it found back over them, even should they come to
// match its own again.
bool modes_taken_away()
{
	if (still_single_key_mode())
		return false;
	modes_changed = 0;
	return true;
}

// Takes the terminal's modes as they are now, to put back at the end,
// unless they are still the wait's own, then sets single-key mode:
// non-canonical mode without echo, in which a read returns once a byte has
// come. ISIG stays on, so that Ctrl+C and Ctrl+Z still send their signals.
// VMIN 1 also suits a shell that gets these modes while the program is
// stopped by SIGSTOP: its reads still wait for a key. A flush drops keys
// pressed before a prompt, which are not its answer; unlike TCSAFLUSH, it
// does not wait for output that Ctrl+S has stopped.
Taken take_terminal(bool flush)
{
	struct termios now = {};
	if (tcgetattr(STDIN_FILENO, &now) != 0)
		return Taken::failed;
	bool still_ours = still_single_key_mode();
	struct termios single = still_ours ? saved_modes : now;
	single.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
	single.c_lflag |= ISIG;
	single.c_cc[VMIN] = 1;
	single.c_cc[VTIME] = 0;
	// Marked before the change, so that a fault during it finds the modes
	// to put back. The fault signals are held too while the handlers' state
	// is half written; until the change, the terminal is as it was found.
	sigset_t held;
	sigprocmask(SIG_BLOCK, &caught_signals, &held);
	if (!still_ours)
		saved_modes = now;
	single_key_modes = single;
	modes_changed = 1;
	sigprocmask(SIG_SETMASK, &held, nullptr);
	if (!set_in_foreground(single)) {
		if (!still_single_key_mode())
			modes_changed = 0;
		return in_foreground() ? Taken::failed : Taken::not_in_foreground;
	}
	// As the terminal reports them, which is what later looks compare.
	struct termios reported = {};
	if (tcgetattr(STDIN_FILENO, &reported) == 0) {
		sigprocmask(SIG_BLOCK, &caught_signals, &held);
		single_key_modes = reported;
		sigprocmask(SIG_SETMASK, &held, nullptr);
	}
	if (!in_foreground()) {
		put_modes_back();
		return Taken::not_in_foreground;
	}
	if (flush)
		tcflush(STDIN_FILENO, TCIFLUSH);
	return Taken::yes;
}

// Puts the modes back that the wait found, unless someone else has set the
// terminal's modes since the wait set its own: a shell that took the
// terminal back after SIGSTOP, or the program now in the foreground.
void put_modes_back()
{
	if (still_single_key_mode())
		while (tcsetattr(STDIN_FILENO, TCSANOW, &saved_modes) < 0 && errno == EINTR)
			continue;
	modes_changed = 0;
}

// Writes to standard error with mask as the signal mask. False when a
// signal that the main line must act on cut the write short.
bool write_all(const char *s, std::size_t n, const sigset_t *mask)
{
	sigset_t held;
	sigprocmask(SIG_SETMASK, mask, &held);
	while (n > 0) {
		ssize_t w = write(STDERR_FILENO, s, n);
		if (w < 0 && errno == EINTR && stop_requested == 0 && modes_put_back == 0)
			continue;
		if (w <= 0)
			break;
		s += w;
		n -= static_cast<std::size_t>(w);
	}
	sigprocmask(SIG_SETMASK, &held, nullptr);
	return n == 0;
}

// Whether a read that returned empty met the end of file of a terminal that
// hung up: in single-key mode a read on a live terminal waits for a byte.
// Linux also fails tcgetattr on a terminal that hung up.
bool hung_up()
{
	struct termios now = {};
	return tcgetattr(STDIN_FILENO, &now) != 0 || now.c_cc[VMIN] != 0;
}

// Waits for the next byte of a key and adds it to the n at key. Whether the
// key is whole, unfinished, or at its end without one: the terminal hung
// up, or the rest of a key did not come in time. Before a key's first byte,
// the wait looks again at the modes every so often: in canonical mode,
// which another program may have set, no single key makes the terminal
// readable.
Key read_key_byte(unsigned char *key, std::size_t *n, Encoding encoding, const sigset_t *mask)
{
	const struct timespec rest_of_key = {0, rest_of_key_ns};
	const struct timespec look = {0, look_ns};
	int ready = wait_for_input(*n == 0 ? &look : &rest_of_key, mask);
	if (ready < 0)
		return errno == EINTR ? Key::unfinished : Key::none;
	if (ready == 0)
		return *n == 0 ? Key::look_again : Key::whole; // as much of the key as came
	if (!in_foreground())
		return Key::unfinished;

	// With signals let in: when another reader of the terminal took the
	// byte, the read waits for the next one, and a signal must still come.
	// A stop that came as they were let in is acted on first.
	sigset_t held;
	sigprocmask(SIG_SETMASK, mask, &held);
	ssize_t got = -1;
	int read_errno = EINTR;
	if (stop_requested == 0 && continued == 0 && modes_put_back == 0) {
		got = read(STDIN_FILENO, &key[*n], 1);
		read_errno = errno;
	}
	sigprocmask(SIG_SETMASK, &held, nullptr);

	if (got == 1) {
		++*n;
		return key_is_whole(key, *n, encoding) || *n == max_key_length ? Key::whole
									       : Key::unfinished;
	}
	if (got == 0)
		return hung_up() ? Key::none : Key::unfinished;
	if (read_errno == EAGAIN || read_errno == EWOULDBLOCK || read_errno == EINTR ||
	    !in_foreground())
		return Key::unfinished;
	return Key::none;
}

} // namespace
