// The wait for a key on POSIX systems. It takes one of three paths:
//
// - Standard output is a pipe or a socket: no wait. Whoever reads it
//   decides when the user is done.
// - Standard input is not a terminal: the wait reads one byte, and nothing
//   past it. At the end of a file, on an error or with standard input
//   closed, it reads none and ends at once.
// - Standard input is a terminal: the prompt goes to standard error, the
//   terminal goes into single-key mode, one key is read, and the terminal's
//   modes are put back as they were found.
//
// The rules for signals and the terminal on the terminal path:
//
// - The main line holds the caught signals blocked. They come in only where
//   it sleeps in pselect, and SIGTTOU where it changes the terminal, so
//   every look at shared state and the act that follows it see the same
//   state. Keys are read, and the prompt is written, on a descriptor of the
//   wait's own on which no call blocks, so that no signal needs to come in
//   during a read or a write. Only where none can be had do they come in
//   for the read or the write itself.
// - A signal that ends the program is acted on in its handler: it puts the
//   terminal back and raises the signal again with its old action. This way
//   a stalled write cannot hold it off.
// - A fault signal is blocked only while the main line writes the handlers'
//   state: blocked, the system would end the program without running the
//   handler.
// - The handlers of the stop signals and of SIGCONT only record them. The
//   main line puts the terminal back, stops, and sets single-key mode again
//   once it is continued.
// - The terminal belongs to the foreground process group. The wait claims
//   it, taking the modes to put back and setting its own, only there. Each
//   change of the terminal, in the main line and in the handlers alike,
//   follows a look at the foreground group. In the main line the change
//   runs with SIGTTOU let in, so that the terminal itself refuses it after
//   a stop between the look and the change. Found in the background, the
//   wait drops its claim: it never puts back modes found before a stop
//   after which it was continued there. Modes that differ from its own mean
//   that another program in its job has set them, and drop the claim too;
//   equal modes never bring a claim back.

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstddef>
#include <cstring>

#include <fcntl.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "key_sequence.h"
#include "messages.h"
#include "signal_rules.h"
#include "wait_for_key.h"

namespace {

bool output_goes_to_a_reader();
void read_one_byte();
void wait_on_terminal(const char *prompt);

} // namespace

void wait_for_key()
{
	if (output_goes_to_a_reader())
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

// Standard output is a pipe or a socket: whoever reads it decides when its
// reader is done.
bool output_goes_to_a_reader()
{
	struct stat st;
	return fstat(STDOUT_FILENO, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

// Waits until fd is readable, the timeout passes or a signal comes, with
// mask as the signal mask meanwhile. pselect works on a terminal
// everywhere; poll does not support devices on every system.
int wait_for_input(int fd, const struct timespec *timeout, const sigset_t *mask)
{
	fd_set in;
	FD_ZERO(&in);
	FD_SET(fd, &in);
	return pselect(fd + 1, &in, nullptr, nullptr, timeout, mask);
}

// Reads one byte, and nothing past it; or none, at the end of a file or on
// an error. A non-blocking descriptor is waited on rather than made
// blocking: its flags belong to an open file description that other
// processes share.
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
		wait_for_input(STDIN_FILENO, nullptr, nullptr);
	}
}

// The terminal path. -------------------------------------------------------

// How long the rest of a key's bytes may take to follow its first one.
constexpr long rest_of_key_ns = 100'000'000;
// How often the wait looks whether it is in the foreground again, and
// whether another program in its job has set the terminal's modes.
constexpr long look_ns = 100'000'000;

// Room for the signals caught: more than any system the program is built
// for has. A signal numbered past it would be left alone.
constexpr int caught_room = 128;

struct Caught {
	int sig;
	struct sigaction old;
};

// Everything that a handler reads or writes. The rule for writing it: once
// the handlers are in, the main line writes it only with every caught
// signal blocked, the fault signals too (in an AllHeld stretch), so that
// no handler finds it half written; a handler runs with every caught
// signal blocked by its sa_mask, so that handlers never nest.
struct Shared {
	// The claim on the terminal: while claimed, found is to be put back,
	// but only over ours, the modes the wait set as the terminal reports
	// them.
	struct termios found;
	struct termios ours;
	volatile std::sig_atomic_t claimed;
	// A stop signal for the main line to act on, or 0. A SIGCONT that comes
	// after it clears it.
	volatile std::sig_atomic_t stop_requested;
	Caught caught[caught_room];
	int caught_count;
	sigset_t caught_signals;
};
Shared shared;

// The main line's signal masks, set once the signals are caught.
struct Masks {
	sigset_t original; // the program's own, put back at the end
	sigset_t held;     // the main line's: the original, and every caught signal but the faults
	// For its sleeps and writes: the original, but never with SIGCONT
	// blocked, since its handler only notes that the program was continued.
	sigset_t let_in;
	// For its changes of the terminal: held, but with SIGTTOU let in where
	// the program catches it and did not come with it blocked.
	sigset_t changing;
};
Masks masks;

// A stretch of code with a signal mask of its own: sigprocmask(how, set)
// as it starts, the mask as it was put back as it ends.
class MaskedStretch {
      public:
	MaskedStretch(int how, const sigset_t &set) { sigprocmask(how, &set, &before_); }
	~MaskedStretch() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
	MaskedStretch(const MaskedStretch &) = delete;
	MaskedStretch &operator=(const MaskedStretch &) = delete;

      private:
	sigset_t before_;
};

// A stretch in which every caught signal is blocked, the fault signals too:
// where the main line writes the handlers' state.
class AllHeld : public MaskedStretch {
      public:
	AllHeld() : MaskedStretch(SIG_BLOCK, shared.caught_signals) {}
};

// What the wait is doing, the one state of its loop.
enum class Step {
	take_and_prompt, // take the terminal anew, drop the keys typed so far, and prompt
	set_modes_again, // set single-key mode again, the prompt and the key so far kept
	read_key,        // wait for the next byte of a key
	over,            // a key came, or none can come
};

// The main line's own state of the wait.
struct Wait {
	const char *prompt;
	Encoding encoding;
	// The descriptor keys are read from: a non-blocking one of the wait's
	// own, or standard input where none can be had.
	int keys = STDIN_FILENO;
	bool keys_are_own = false;
	// The descriptor the prompt goes to: that same one where standard
	// error is the same terminal and it could be opened for writing, so
	// that a write never blocks; else standard error.
	int prompt_to = STDERR_FILENO;
	bool prompt_shown = false; // some of a prompt is on the screen
	unsigned char key[max_key_length];
	std::size_t key_length = 0;
};

enum class Caller { main_line, handler };

void catch_signals();
void release_signals();
int open_own_terminal(bool *writable);
bool same_file(int a, int b);
bool foreground_or_no_job_control();
bool claim_holds();
void drop_claim();
void put_modes_back(Caller caller);
Step act_on_stop(Step step);
Step take_terminal(Wait &w, Step step);
bool show_prompt(Wait &w);
Step read_key(Wait &w);
bool write_to_terminal(const Wait &w, const char *s, bool *some_written);

void wait_on_terminal(const char *prompt)
{
	catch_signals();
	sigprocmask(SIG_SETMASK, &masks.held, nullptr);
	Wait w;
	w.prompt = prompt;
	w.encoding = key_encoding();
	bool writable = false;
	w.keys = open_own_terminal(&writable);
	w.keys_are_own = w.keys >= 0;
	if (!w.keys_are_own)
		w.keys = STDIN_FILENO;
	else if (writable && same_file(STDERR_FILENO, w.keys))
		w.prompt_to = w.keys;
	const struct timespec look = {0, look_ns};

	Step step = Step::take_and_prompt;
	while (step != Step::over) {
		if (shared.stop_requested != 0)
			step = act_on_stop(step);
		// The one place where a lost claim sends the wait back to
		// prompting: a handler put the modes back, another program set its
		// own, or the program is in the background, where the screen
		// belongs to whoever has the terminal.
		bool foreground = foreground_or_no_job_control();
		if (!claim_holds()) {
			drop_claim();
			if (step == Step::read_key || !foreground)
				step = Step::take_and_prompt;
		}
		if (!foreground) {
			// Keys typed now are for whoever has the terminal.
			pselect(0, nullptr, nullptr, nullptr, &look, &masks.let_in);
			continue;
		}
		if (step == Step::read_key)
			step = read_key(w);
		else
			step = take_terminal(w, step);
	}
	if (w.prompt_shown && foreground_or_no_job_control())
		write_to_terminal(w, "\n", nullptr);

	put_modes_back(Caller::main_line);
	// Signals still pending now do what they would have done.
	int stop = shared.stop_requested;
	release_signals();
	if (stop != 0)
		raise(stop);
	sigprocmask(SIG_SETMASK, &masks.original, nullptr);
	if (w.keys_are_own)
		close(w.keys);
}

// Signals. -----------------------------------------------------------------

const struct sigaction *old_action(int sig)
{
	for (int i = 0; i < shared.caught_count; i++)
		if (shared.caught[i].sig == sig)
			return &shared.caught[i].old;
	return nullptr;
}

// Puts the terminal back, then lets sig do once what its old action does:
// end the program, stop it until it is continued, or nothing. The signal
// is blocked again before its handler is put back, so that handlers never
// nest.
void let_old_action_happen(int sig, Caller caller)
{
	put_modes_back(caller);
	struct sigaction ours;
	sigaction(sig, old_action(sig), &ours);
	raise(sig);
	sigset_t just_this;
	sigemptyset(&just_this);
	sigaddset(&just_this, sig);
	{
		MaskedStretch let_in(SIG_UNBLOCK, just_this); // for the raised signal alone
	}
	sigaction(sig, &ours, nullptr);
}

// It runs only where the main line lets signals in, or on a fault. A fault
// never returns to its faulting instruction.
extern "C" void on_ending_signal(int sig)
{
	int saved_errno = errno;
	// Still here after it: the signal's old action is to ignore it, and the
	// claim is given up, so that the main line takes the terminal anew.
	let_old_action_happen(sig, Caller::handler);
	errno = saved_errno;
}

extern "C" void on_stop_signal(int sig)
{
	shared.stop_requested = sig;
}

// A continue that comes after a stop request cancels it.
extern "C" void on_continue(int)
{
	shared.stop_requested = 0;
}

// Every signal whose default would end or stop the program, real-time ones
// included, but those it was started to ignore; and SIGCONT in any case,
// since a handler for it changes nothing that anyone else sees.
void catch_signals()
{
	sigemptyset(&shared.caught_signals);
	sigprocmask(SIG_BLOCK, nullptr, &masks.original);
	masks.held = masks.original;
	shared.caught_count = 0;
	shared.stop_requested = 0;
	shared.claimed = 0;
	// First pass: find them all, so that each handler then runs with every
	// other caught signal blocked and no handler interrupts another.
	int highest = highest_signal();
	for (int sig = 1; sig <= highest && shared.caught_count < caught_room; sig++) {
		Caught &c = shared.caught[shared.caught_count];
		if (!is_caught(sig) || sigaction(sig, nullptr, &c.old) != 0 ||
		    (c.old.sa_handler == SIG_IGN && sig != SIGCONT))
			continue;
		c.sig = sig;
		shared.caught_count++;
		sigaddset(&shared.caught_signals, sig);
		if (!is_fault(sig))
			sigaddset(&masks.held, sig);
	}
	masks.let_in = masks.original;
	sigdelset(&masks.let_in, SIGCONT);
	masks.changing = masks.held;
	if (sigismember(&masks.original, SIGTTOU) == 0)
		sigdelset(&masks.changing, SIGTTOU);
	// Second pass: put the handlers in. No SA_RESTART: a blocked read or
	// write that a signal cuts short returns.
	struct sigaction ours = {};
	ours.sa_mask = shared.caught_signals;
	ours.sa_flags = 0;
	for (int i = 0; i < shared.caught_count; i++) {
		int sig = shared.caught[i].sig;
		ours.sa_handler = sig == SIGCONT ? on_continue
				  : is_stop(sig) ? on_stop_signal
						 : on_ending_signal;
		sigaction(sig, &ours, nullptr);
	}
}

void release_signals()
{
	for (int i = 0; i < shared.caught_count; i++)
		sigaction(shared.caught[i].sig, &shared.caught[i].old, nullptr);
}

// Stops as the stop signal that came would have stopped the program, its
// claim on the terminal given up meanwhile. Gives the step the wait goes on
// with.
Step act_on_stop(Step step)
{
	int sig;
	{
		AllHeld held;
		sig = shared.stop_requested;
		shared.stop_requested = 0;
	}
	// A SIGCONT that came after the stop signal has already continued the
	// program; stopping now would throw it away and stop for good.
	sigset_t pending;
	sigpending(&pending);
	if (sig == 0 || sigismember(&pending, SIGCONT) == 1)
		return step;
	let_old_action_happen(sig, Caller::main_line); // stops here
	// After a real stop, the screen may have been anyone's: a new prompt,
	// and a new key. A stop that the system discarded, as it does in an
	// orphaned process group, leaves SIGCONT unsent and the prompt on the
	// screen; the bytes of a key already read are kept, so that the rest
	// completes it.
	sigpending(&pending);
	if (sigismember(&pending, SIGCONT) == 1)
		return Step::take_and_prompt;
	return step == Step::read_key ? Step::set_modes_again : step;
}

// The terminal. -----------------------------------------------------------

// Whether job control leaves the terminal to the program now: its process
// group is the terminal's foreground group, or tcgetpgrp fails, as it does
// on a terminal that is not the program's controlling terminal and so has
// no foreground group for it.
bool foreground_or_no_job_control()
{
	pid_t foreground = tcgetpgrp(STDIN_FILENO);
	return foreground < 0 || foreground == getpgrp();
}

// What came of a change of the terminal: made; refused, as the terminal is
// another process group's; or failed otherwise.
enum class Change { made, refused, failed };

// Changes the terminal by change, a tcsetattr or a tcflush, only where job
// control leaves the terminal to the program, looked at just before. In
// the main line, with SIGTTOU let in, so that the terminal itself refuses a
// change from the background after a stop between that look and the
// change. A handler lets no signal in, and the look alone guards its
// change; so does the main line's where SIGTTOU was ignored or blocked when
// the program started. The caller never tries a refused change again
// before it has looked at the foreground group anew.
template <class Call> Change change_terminal(Caller caller, Call change)
{
	if (!foreground_or_no_job_control())
		return Change::refused;
	int result;
	if (caller == Caller::handler) {
		result = change();
	} else {
		MaskedStretch sigttou_let_in(SIG_SETMASK, masks.changing);
		result = change();
	}
	if (result == 0)
		return Change::made;
	// Cut short by the SIGTTOU of a refusal, or refused in an orphaned
	// process group, which gets no SIGTTOU.
	int why = errno;
	return why == EINTR || !foreground_or_no_job_control() ? Change::refused : Change::failed;
}

// Field by field: a struct termios may have padding, and fields past those
// POSIX names. Every struct termios the wait reads into starts zeroed:
// c_cc may hold more entries than tcgetattr fills in, as musl's 32 against
// the 19 that Linux writes, and those are compared too.
//
// The local flags that the terminal driver sets and clears itself are left
// out: the BSDs and macOS set PENDIN when canonical mode is turned on, and
// clear it once input is next looked at; Ctrl+O toggles FLUSHO. Neither is
// a change that another program made. Neither is in POSIX, and a system
// without them has nothing to leave out.
constexpr tcflag_t driver_flags = 0
#ifdef PENDIN
				  | PENDIN
#endif
#ifdef FLUSHO
				  | FLUSHO
#endif
	;

bool same_modes(const struct termios &a, const struct termios &b)
{
	return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
	       (a.c_lflag & ~driver_flags) == (b.c_lflag & ~driver_flags) &&
	       std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

bool in_the_waits_modes()
{
	struct termios now = {};
	return tcgetattr(STDIN_FILENO, &now) == 0 && same_modes(now, shared.ours);
}

// Gives the claim up for good: only taking the terminal anew makes one.
void drop_claim()
{
	if (shared.claimed == 0)
		return;
	AllHeld held;
	shared.claimed = 0;
}

// Whether the wait still has its claim on the terminal: it made one, it is
// in the foreground, and the terminal still has its modes. Any other modes
// were set by another program in its job, as a pager that ends sets its
// own.
bool claim_holds()
{
	return shared.claimed != 0 && foreground_or_no_job_control() && in_the_waits_modes();
}

// Puts the modes back that the wait found, where its claim still holds,
// and drops the claim.
void put_modes_back(Caller caller)
{
	if (shared.claimed != 0 && in_the_waits_modes())
		change_terminal(caller,
				[] { return tcsetattr(STDIN_FILENO, TCSANOW, &shared.found); });
	drop_claim();
}

// Takes the terminal: notes its modes as they are now, to put back at the
// end, unless the claim on them still holds, then sets single-key mode:
// non-canonical mode without echo, in which a read returns once a byte has
// come. ISIG is turned on, so that Ctrl+C and Ctrl+Z send their signals.
// VMIN 1 also suits a shell that gets these modes while the program is
// stopped by SIGSTOP: its reads still wait for a key. Taking the terminal
// anew, it also drops the keys typed so far and prompts. Gives the next
// step: to read a key, to look again, or over, where the terminal is gone.
Step take_terminal(Wait &w, Step step)
{
	struct termios now = {};
	if (tcgetattr(STDIN_FILENO, &now) != 0)
		return Step::over;
	if (claim_holds())
		now = shared.found;
	struct termios single = now;
	single.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
	single.c_lflag |= ISIG;
	single.c_cc[VMIN] = 1;
	single.c_cc[VTIME] = 0;
	// Claimed before the change, so that a signal during it finds the modes
	// to put back; until the change, the terminal is as it was found.
	{
		AllHeld held;
		shared.found = now;
		shared.ours = single;
		shared.claimed = 1;
	}
	Change set = change_terminal(
		Caller::main_line, [&single] { return tcsetattr(STDIN_FILENO, TCSANOW, &single); });
	if (set != Change::made) {
		// Refused, the claim is gone and the wait looks again; failed, the
		// terminal is no use.
		drop_claim();
		return set == Change::refused ? step : Step::over;
	}
	// As the terminal reports them, which is what later looks compare.
	struct termios reported = {};
	if (tcgetattr(STDIN_FILENO, &reported) == 0) {
		AllHeld held;
		shared.ours = reported;
	}
	if (step == Step::take_and_prompt) {
		// The keys pressed before a prompt are not its answer. Unlike
		// TCSAFLUSH, a flush does not wait for output that Ctrl+S has
		// stopped. A flush that fails in the foreground is not tried
		// again: the wait goes on without it.
		if (change_terminal(Caller::main_line, [] {
			    return tcflush(STDIN_FILENO, TCIFLUSH);
		    }) == Change::refused)
			return step;
		w.key_length = 0;
		if (!show_prompt(w))
			return step;
	}
	return Step::read_key;
}

// Waits until fd takes more, with signals let in: the terminal's output
// is stopped, as by Ctrl+S, and fd is non-blocking.
void wait_for_output(int fd)
{
	fd_set out;
	FD_ZERO(&out);
	FD_SET(fd, &out);
	pselect(fd + 1, nullptr, &out, nullptr, nullptr, &masks.let_in);
}

// Writes s where the prompt goes, and notes in some_written, where given,
// that some of it was. False when a stop to act on cut it short; a write
// that fails is given up. On the wait's own descriptor, which never
// blocks, the write runs with signals blocked, and they come in only while
// it waits in pselect. On standard error, which may block, signals are let
// in for the write itself: a stop that comes just before it waits until
// the terminal takes the write.
bool write_to_terminal(const Wait &w, const char *s, bool *some_written)
{
	bool own = w.prompt_to != STDERR_FILENO;
	std::size_t n = std::strlen(s);
	while (n > 0) {
		ssize_t written;
		if (own) {
			written = write(w.prompt_to, s, n);
		} else {
			MaskedStretch let_in(SIG_SETMASK, masks.let_in);
			written = write(w.prompt_to, s, n);
		}
		if (written > 0) {
			if (some_written != nullptr)
				*some_written = true;
			s += written;
			n -= static_cast<std::size_t>(written);
			continue;
		}
		if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
			wait_for_output(w.prompt_to);
		else if (written == 0 || errno != EINTR)
			return true;
		if (shared.stop_requested != 0)
			return false;
	}
	return true;
}

// Writes the prompt, on a line of its own where some of an earlier one is
// on the screen. False when a stop to act on cut it short.
bool show_prompt(Wait &w)
{
	if (w.prompt_shown) {
		if (!write_to_terminal(w, "\n", nullptr))
			return false;
		w.prompt_shown = false;
	}
	return write_to_terminal(w, w.prompt, &w.prompt_shown);
}

// Whether descriptors a and b are open on the same file.
bool same_file(int a, int b)
{
	struct stat sa, sb;
	return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
	       sa.st_ino == sb.st_ino;
}

// The wait's own descriptor of the terminal: opened again by its name,
// non-blocking, so that a read or a write never blocks and no other
// process's open file description changes. For reading and writing where
// it may be, and writable then says so; else for reading alone. -1 where
// none can be had: the name is not known, as in a chroot without the
// terminal's device, names another file than standard input's, or cannot
// be opened.
int open_own_terminal(bool *writable)
{
	const char *name = ttyname(STDIN_FILENO);
	if (name == nullptr)
		return -1;
	int fd = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
	*writable = fd >= 0;
	if (fd < 0)
		fd = open(name, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0)
		return -1;
	if (!same_file(STDIN_FILENO, fd)) {
		close(fd);
		return -1;
	}
	return fd;
}

// Reads the byte that the sleep announced, with signals blocked: from the
// wait's own descriptor, it never blocks, and when another reader took the
// byte first, the wait goes back to its sleep. Without such a descriptor,
// signals are let in, since the read then waits for the next byte; a stop
// that comes just before that read waits for it.
ssize_t read_announced_byte(const Wait &w, unsigned char *c)
{
	if (w.keys_are_own)
		return read(w.keys, c, 1);
	MaskedStretch let_in(SIG_SETMASK, masks.let_in);
	if (shared.stop_requested != 0) {
		errno = EINTR;
		return -1;
	}
	return read(w.keys, c, 1);
}

// Whether an empty read is the end of file of a terminal that hung up: in
// single-key mode a read on a live terminal returns a byte or nothing to
// read. Linux fails tcgetattr on a terminal that hung up; any other failure
// of it ends the wait too. Modes with VMIN 0, which another program may
// have set, give empty reads on a live terminal.
bool empty_read_ends_the_wait()
{
	struct termios now = {};
	return tcgetattr(STDIN_FILENO, &now) != 0 || now.c_cc[VMIN] != 0;
}

// Waits for the next byte of a key and adds it to the key. Gives the next
// step: over once the key is whole, once the rest of a key has not come in
// time, or where no key can come; else to read on. Before a key's first
// byte, the wait looks again at the modes every so often: in canonical
// mode, which another program may have set, no single key makes the
// terminal readable.
Step read_key(Wait &w)
{
	const struct timespec rest_of_key = {0, rest_of_key_ns};
	const struct timespec look = {0, look_ns};
	int ready = wait_for_input(w.keys, w.key_length == 0 ? &look : &rest_of_key, &masks.let_in);
	if (ready < 0)
		return errno == EINTR ? Step::read_key : Step::over;
	if (ready == 0)
		return w.key_length == 0 ? Step::read_key : Step::over;
	if (!foreground_or_no_job_control())
		return Step::read_key;

	unsigned char c;
	ssize_t got = read_announced_byte(w, &c);
	if (got == 1) {
		w.key[w.key_length++] = c;
		return key_is_whole(w.key, w.key_length, w.encoding) ||
				       w.key_length == max_key_length
			       ? Step::over
			       : Step::read_key;
	}
	if (got == 0)
		return empty_read_ends_the_wait() ? Step::over : Step::read_key;
	if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ||
	    !foreground_or_no_job_control())
		return Step::read_key;
	return Step::over;
}

} // namespace
