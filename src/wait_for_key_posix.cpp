// The wait for a key on POSIX systems. It takes one of three paths:
//
// - Standard output is a pipe or a socket: no wait. Whoever reads it
//   decides when the user is done.
// - Standard input is not a terminal: the wait reads one byte, and nothing
//   past it. At the end of a file, on an error or with standard input
//   closed, it reads none and ends at once.
// - Standard input is a terminal: the terminal goes into single-key mode,
//   the prompt is written, one key is read, and the modes that the wait
//   found are put back. The prompt goes to a non-blocking descriptor of the
//   wait's own where standard error is a terminal: the one keys are read
//   from, where standard error is that same terminal. Else it goes to
//   standard error itself.
//
// The rules for signals and the terminal on the terminal path:
//
// - The main line holds the caught signals blocked. They come in only at
//   the calls that the table below names, so every look at shared state
//   and the act that follows it see the same state. The wait sleeps until
//   a byte or a signal comes. A timer runs only for the rest of a key once
//   its first byte has come, and in the background where nothing can stop
//   the job.
// - A signal that ends the program is acted on in its handler: it puts the
//   terminal back and lets the signal end the program with its default
//   action. This way a stalled write cannot hold it off.
// - A fault signal is blocked only while the main line writes the handlers'
//   state: blocked, the system would end the program without running the
//   handler.
// - The handlers of the stop signals and of SIGCONT only record them. The
//   main line raises the stop, puts the terminal back, and stops. A SIGCONT
//   that comes after the stop signal cancels it.
// - The terminal belongs to the foreground process group. The main line
//   changes it and writes it with SIGTTOU let in, and reads it with SIGTTIN
//   let in, so that from the background the terminal refuses the change,
//   the read, or the write where it lets only its foreground group write,
//   and job control stops the whole job. Where SIGTTOU was ignored or
//   blocked at start, a look at the foreground group guards each change, as
//   it does in the handlers, which let no signal in.
// - The modes put back are those found when the wait last took the
//   terminal. It takes it anew after a real stop and whenever the modes are
//   no longer its own: a shell sets its own at a stop, and another program
//   in the job may set them under the wait. Its own single-key modes, found
//   anew, are a stop's leftover: the modes found before are kept.
//
// Where the main line lets signals in:
//
//   call                                  may block  signals let in
//   pselect, for a byte, for the terminal yes        every caught signal
//     to take the prompt, or for a second            not blocked at start,
//     in the background                              and SIGCONT
//   read of standard input, write to      yes        the same
//     standard error, where the wait has
//     no descriptor of its own for them
//   the stop                              yes        the same but SIGCONT,
//                                                    and the stop itself
//   tcsetattr, tcflush, write to the      no         SIGTTOU alone, where
//     wait's own descriptor                          it can stop the job
//   read of the wait's own descriptor     no         SIGTTIN alone, where
//                                                    it can stop the job
//
// Handlers let nothing in.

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
#include "same_terminal.h"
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
#include "rest_of_key.h"
// How often the wait looks whether it is in the foreground, where nothing
// can stop the job in the background: a shell's fg sends no SIGCONT to a
// job that is running, so no signal would say so.
constexpr long unstoppable_look_s = 1;

// Room for the caught signals: more than any system the program is built
// for has. Should one have more, those past the room keep their actions.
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
	// For its sleeps: the original, but never with SIGCONT blocked, since
	// its handler only notes that the program was continued.
	sigset_t let_in;
	// For its changes of the terminal and its writes to its own
	// descriptor: held, but with SIGTTOU let in where it can stop the
	// program, so that the terminal refuses a change from the background,
	// or a write where it lets only its foreground group write, and stops
	// the job.
	sigset_t changing;
	// For its reads of its own descriptor: held, but with SIGTTIN let in
	// where it can stop the program, for the same reason.
	sigset_t reading;
	// Whether SIGTTOU and SIGTTIN can stop the program: it catches them,
	// as it does every stop signal not ignored at start, and they were not
	// blocked at start.
	bool sigttou_stops;
	bool sigttin_stops;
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
	take_and_prompt,   // take the terminal anew, drop the keys typed so far, and prompt
	set_modes_again,   // set single-key mode again, the prompt and the key so far kept
	read_key,          // wait for the next byte of a key
	in_the_background, // the terminal refused the wait, and nothing stopped the job
	unstoppable,       // the same, where the system discards every stop
	over,              // a key came, or none can come
};

// The main line's own state of the wait.
struct Wait {
	const char *prompt;
	Encoding encoding;
	// The descriptor keys are read from: a non-blocking one of the wait's
	// own, or standard input where none can be had.
	int keys = STDIN_FILENO;
	bool keys_are_own = false;
	// The descriptor the prompt goes to: a non-blocking one of the wait's
	// own where standard error is a terminal, so that a write never
	// blocks; else standard error.
	int prompt_to = STDERR_FILENO;
	bool prompt_is_own = false;
	bool prompt_shown = false; // some of a prompt is on the screen
	unsigned char key[max_key_length];
	std::size_t key_length = 0;
	// The last take of the terminal that set single-key mode: the modes it
	// found, and its own as the terminal reported them.
	bool taken = false;
	struct termios found_then;
	struct termios ours_then;
	// A byte came in modes that another program in the job set under the
	// wait: the key comes in those modes, and they stay.
	bool in_another_programs_modes = false;
	// The modes a take last read back that were not single-key mode.
	bool unlike_reported = false;
	struct termios unlike;
};

// What guards a change of the terminal against the background.
enum class Guard {
	// Job control: the change is made with SIGTTOU let in, where it can
	// stop the program, so that from the background the terminal refuses
	// it. Where it cannot, as the look does.
	job_control,
	// A look at the foreground group just before the change, with no
	// signal let in: in a handler, and for a stop by SIGTTOU, which
	// SIGTTOU let in would take to its handler.
	look,
};

void catch_signals();
bool is_pending(int sig);
void release_signals();
int own_descriptor(int stream, int flags);
bool same_file(int a, int b);
bool foreground_or_no_job_control();
bool claim_holds();
void drop_claim();
void put_modes_back(Guard guard);
Step act_on_stop(Step step);
Step take_terminal(Wait &w, Step step);
Step wait_for_the_foreground(const Wait &w, bool may_stop);
bool show_prompt(Wait &w);
Step read_key(Wait &w);
bool write_to_terminal(const Wait &w, const char *s, bool before_the_key, bool *some_written);

void wait_on_terminal(const char *prompt)
{
	catch_signals();
	Wait w;
	w.prompt = prompt;
	w.encoding = key_encoding();
	bool keys_writable = true;
	w.keys = own_descriptor(STDIN_FILENO, O_RDWR);
	if (w.keys < 0) {
		keys_writable = false;
		w.keys = own_descriptor(STDIN_FILENO, O_RDONLY);
	}
	w.keys_are_own = w.keys >= 0;
	if (!w.keys_are_own)
		w.keys = STDIN_FILENO;
	if (w.keys_are_own && keys_writable && same_file(STDERR_FILENO, w.keys)) {
		w.prompt_to = w.keys;
	} else {
		int other = own_descriptor(STDERR_FILENO, O_WRONLY);
		if (other >= 0)
			w.prompt_to = other;
	}
	w.prompt_is_own = w.prompt_to != STDERR_FILENO;

	Step step = Step::take_and_prompt;
	while (step != Step::over) {
		if (shared.stop_requested != 0)
			step = act_on_stop(step);
		// The one place where a lost claim sends the wait back to
		// prompting: after a signal, a shell may have set its own modes at
		// a stop, or the program is in the background, where the screen
		// belongs to whoever has the terminal; or a handler put the modes
		// back. It is looked at after each byte and each signal, the only
		// things that wake the wait. A claim given up for another program's
		// modes, which a byte found, leaves the key to come in those modes.
		if (step == Step::read_key && !w.in_another_programs_modes && !claim_holds()) {
			drop_claim();
			step = Step::take_and_prompt;
		}
		switch (step) {
		case Step::take_and_prompt:
		case Step::set_modes_again:
			step = take_terminal(w, step);
			break;
		case Step::read_key:
			step = read_key(w);
			break;
		case Step::in_the_background:
		case Step::unstoppable:
			step = wait_for_the_foreground(w, step == Step::in_the_background);
			break;
		case Step::over:
			break;
		}
	}
	// The modes first: a newline held by a stopped output, as on another
	// terminal that Ctrl+S holds, is not to hold them too.
	put_modes_back(Guard::job_control);
	if (w.prompt_shown && foreground_or_no_job_control())
		write_to_terminal(w, "\n", false, nullptr);
	// A stop still to act on is raised, blocked, before the old actions
	// come back, so that a SIGCONT from then on cancels it; it stops the
	// program as the mask is put back.
	if (shared.stop_requested != 0 && !is_pending(SIGCONT))
		raise(shared.stop_requested);
	release_signals();
	if (w.prompt_is_own && w.prompt_to != w.keys)
		close(w.prompt_to);
	if (w.keys_are_own)
		close(w.keys);
	sigprocmask(SIG_SETMASK, &masks.original, nullptr);
}

// Signals. -----------------------------------------------------------------

const struct sigaction *old_action(int sig)
{
	for (int i = 0; i < shared.caught_count; i++)
		if (shared.caught[i].sig == sig)
			return &shared.caught[i].old;
	return nullptr;
}

// Puts the terminal back, then lets sig do once what its old action, its
// default, does: exec gives every caught signal its default action, and
// no signal ignored at start is caught. That ends the program, but where
// a system's default ignores a signal that no list here names, as
// Solaris's does SIGWAITING. The program then goes on, its claim given up,
// and the main line takes the terminal anew. It runs only where the main
// line lets signals in, or on a fault.
extern "C" void on_ending_signal(int sig)
{
	int saved_errno = errno;
	put_modes_back(Guard::look);
	struct sigaction ours;
	sigaction(sig, old_action(sig), &ours);
	raise(sig);
	sigset_t just_this;
	sigemptyset(&just_this);
	sigaddset(&just_this, sig);
	{
		// Let in here: a handler that ran during pselect returns to the
		// main line's mask, which blocks sig. Blocked again before the
		// handler is put back, so that handlers never nest.
		MaskedStretch let_in(SIG_UNBLOCK, just_this);
	}
	sigaction(sig, &ours, nullptr);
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
// since a handler for it changes nothing that anyone else sees. They are
// blocked before the first handler is in, and stay so in the main line.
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
	masks.reading = masks.held;
	masks.sigttou_stops = sigismember(&shared.caught_signals, SIGTTOU) == 1 &&
			      sigismember(&masks.original, SIGTTOU) == 0;
	masks.sigttin_stops = sigismember(&shared.caught_signals, SIGTTIN) == 1 &&
			      sigismember(&masks.original, SIGTTIN) == 0;
	if (masks.sigttou_stops)
		sigdelset(&masks.changing, SIGTTOU);
	if (masks.sigttin_stops)
		sigdelset(&masks.reading, SIGTTIN);
	sigprocmask(SIG_SETMASK, &masks.held, nullptr);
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

bool is_pending(int sig)
{
	sigset_t pending;
	sigpending(&pending);
	return sigismember(&pending, sig) == 1;
}

// What became of a stop that the wait acted on.
enum class Stop {
	cancelled_first, // a SIGCONT had come already: nothing was done
	cancelled,       // a SIGCONT came while the terminal was put back
	taken,           // the program stopped, and has been continued
	discarded,       // the system threw it away, as in an orphaned process group
};

// Stops the program by sig, as its default action would, the terminal put
// back first. The stop is raised at once, still blocked, so that a SIGCONT
// from then on cancels it in the system; a stop signal generated later
// would throw such a SIGCONT away. It is let in only once the terminal has
// been put back, and only if it is still pending.
Stop stop_by(int sig)
{
	if (is_pending(SIGCONT))
		return Stop::cancelled_first;
	raise(sig);
	put_modes_back(sig == SIGTTOU ? Guard::look : Guard::job_control);
	if (!is_pending(sig))
		return Stop::cancelled;
	struct sigaction ours;
	sigaction(sig, old_action(sig), &ours);
	// The signals that the sleeps let in come in too, so that one that
	// came while the program was stopped, as SIGTERM before fg, ends it at
	// once.
	sigset_t stopping = masks.let_in;
	sigaddset(&stopping, SIGCONT);
	sigdelset(&stopping, sig);
	{
		MaskedStretch let_in(SIG_SETMASK, stopping); // stops here
	}
	sigaction(sig, &ours, nullptr);
	// SIGCONT stays blocked, so a continue leaves it pending.
	return is_pending(SIGCONT) ? Stop::taken : Stop::discarded;
}

// Acts on the stop that a handler recorded. Gives the step the wait goes
// on with.
Step act_on_stop(Step step)
{
	int sig;
	{
		AllHeld held;
		sig = shared.stop_requested;
		shared.stop_requested = 0;
	}
	if (sig == 0)
		return step;
	switch (stop_by(sig)) {
	case Stop::cancelled_first:
		return step;
	case Stop::cancelled:
	case Stop::taken:
		// The modes were put back, and the screen may have been anyone's:
		// a SIGSTOP may have come between the raise and the SIGCONT, and
		// the wait cannot tell. A new prompt, and a new key.
		return Step::take_and_prompt;
	case Stop::discarded:
		// In the background, as for the init of a PID namespace, which the
		// system keeps from stopping: the terminal would refuse the wait
		// again at once, and nothing will stop the job.
		if (!foreground_or_no_job_control())
			return Step::unstoppable;
		// No one else had the terminal: the prompt stays, and the bytes of
		// a key already read are kept, so that the rest completes it.
		return step == Step::read_key ? Step::set_modes_again : step;
	}
	return step;
}

// The terminal. -----------------------------------------------------------

// Whether job control leaves the terminal to the program now: its process
// group is the terminal's foreground group, or tcgetpgrp fails, as it does
// on a terminal that is not the program's controlling terminal and so has
// no foreground group for it. Linux gives 0 for a terminal with no
// foreground group, as a pseudo-terminal's master side, whose changes it
// never refuses.
bool foreground_or_no_job_control()
{
	pid_t foreground = tcgetpgrp(STDIN_FILENO);
	return foreground <= 0 || foreground == getpgrp();
}

// What came of a change of the terminal: made; refused, as the terminal is
// another process group's; or failed otherwise.
enum class Change { made, refused, failed };

// Changes the terminal by change, a tcsetattr or a tcflush, as guard says.
// With SIGTTOU let in, the terminal refuses a change from the background
// and sends SIGTTOU to the whole process group, which job control stops.
// A look is needed where SIGTTOU was ignored or blocked at start too: the
// terminal then lets the change through.
template <class Call> Change change_terminal(Guard guard, Call change)
{
	int result;
	if (guard == Guard::job_control && masks.sigttou_stops) {
		MaskedStretch sigttou_let_in(SIG_SETMASK, masks.changing);
		result = change();
	} else {
		if (!foreground_or_no_job_control())
			return Change::refused;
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

// The special characters one by one: a call of memcmp would be one more
// function for the dynamic loader to bind at every start.
bool same_modes(const struct termios &a, const struct termios &b)
{
	if (a.c_iflag != b.c_iflag || a.c_oflag != b.c_oflag || a.c_cflag != b.c_cflag ||
	    (a.c_lflag & ~driver_flags) != (b.c_lflag & ~driver_flags))
		return false;
	for (std::size_t i = 0; i < sizeof a.c_cc / sizeof a.c_cc[0]; i++)
		if (a.c_cc[i] != b.c_cc[i])
			return false;
	return true;
}

// The input flags that would change a key's bytes before the wait reads
// them: ISTRIP cuts each to seven bits, IGNCR drops Enter's, and PARMRK
// doubles 0xff.
constexpr tcflag_t key_breaking_input = ISTRIP | IGNCR | PARMRK;
// The local flags off in single-key mode. With EXTPROC, which Linux and
// the BSDs have, the terminal leaves the signal keys to the other end of a
// pseudo-terminal, and Ctrl+C would be a plain key.
constexpr tcflag_t single_key_local_off = ICANON | ECHO
#ifdef EXTPROC
					  | EXTPROC
#endif
	;

// Single-key mode, from the modes now: non-canonical mode without echo, in
// which a read returns once a byte has come, and with each byte as it was
// typed. ISIG is turned on, so that Ctrl+C and Ctrl+Z send their signals.
// VMIN 1 also suits a shell that gets these modes while the program is
// stopped by SIGSTOP: its reads still wait for a key.
struct termios single_key_mode(const struct termios &now)
{
	struct termios single = now;
	single.c_iflag &= ~key_breaking_input;
	single.c_lflag &= ~single_key_local_off;
	single.c_lflag |= ISIG;
	single.c_cc[VMIN] = 1;
	single.c_cc[VTIME] = 0;
	return single;
}

// Whether the modes are single-key mode: a shell that set its own since,
// at a SIGSTOP in between, leaves others.
bool in_single_key_mode(const struct termios &modes)
{
	return (modes.c_iflag & key_breaking_input) == 0 &&
	       (modes.c_lflag & single_key_local_off) == 0 && (modes.c_lflag & ISIG) != 0 &&
	       modes.c_cc[VMIN] == 1 && modes.c_cc[VTIME] == 0;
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
void put_modes_back(Guard guard)
{
	if (shared.claimed != 0 && in_the_waits_modes())
		change_terminal(guard,
				[] { return tcsetattr(STDIN_FILENO, TCSANOW, &shared.found); });
	drop_claim();
}

// Takes the terminal: notes its modes as they are now, to put back at the
// end, and sets single-key mode. No claim holds here: every path that
// leads here dropped it. Taking the terminal anew, it also drops the keys
// typed so far and prompts. Gives the next step: to read a key, to try
// again, or over, where the terminal is gone.
Step take_terminal(Wait &w, Step step)
{
	struct termios now = {};
	if (tcgetattr(STDIN_FILENO, &now) != 0)
		return Step::over;
	// Its own modes, left behind by a SIGSTOP under a shell that does not
	// put its own back, as dash: the modes found then are still the ones
	// to put back.
	if (w.taken && same_modes(now, w.ours_then))
		now = w.found_then;
	struct termios single = single_key_mode(now);
	// Claimed before the change, so that a signal during it finds the modes
	// to put back; until the change, the terminal is as it was found.
	{
		AllHeld held;
		shared.found = now;
		shared.ours = single;
		shared.claimed = 1;
	}
	Change set = change_terminal(Guard::job_control, [&single] {
		return tcsetattr(STDIN_FILENO, TCSANOW, &single);
	});
	if (set != Change::made) {
		// Refused, the claim is gone until the wait is in the foreground;
		// failed, the terminal is no use.
		drop_claim();
		return set == Change::refused ? Step::in_the_background : Step::over;
	}
	// As the terminal reports them, which is what later looks compare. A
	// SIGSTOP between the change and this look lets a shell set its own.
	struct termios reported = {};
	if (tcgetattr(STDIN_FILENO, &reported) != 0)
		return Step::over;
	if (!in_single_key_mode(reported)) {
		// A terminal that reports the same other modes twice in a row
		// keeps them itself: they are taken as the wait's own.
		bool again = w.unlike_reported && same_modes(reported, w.unlike);
		w.unlike_reported = !again;
		w.unlike = reported;
		if (!again) {
			// Should the terminal have kept these modes itself, the next
			// take finds them, and puts back the ones found now.
			w.taken = true;
			w.found_then = now;
			w.ours_then = reported;
			drop_claim();
			return Step::take_and_prompt;
		}
	} else {
		w.unlike_reported = false;
	}
	{
		AllHeld held;
		shared.ours = reported;
	}
	w.taken = true;
	w.in_another_programs_modes = false;
	w.found_then = now;
	w.ours_then = reported;
	if (step == Step::take_and_prompt) {
		// The keys pressed before a prompt are not its answer. Unlike
		// TCSAFLUSH, a flush does not wait for output that Ctrl+S has
		// stopped. A flush that fails in the foreground is not tried
		// again: the wait goes on without it.
		if (change_terminal(Guard::job_control, [] {
			    return tcflush(STDIN_FILENO, TCIFLUSH);
		    }) == Change::refused)
			return Step::in_the_background;
		w.key_length = 0;
		if (!show_prompt(w))
			return step;
	}
	return Step::read_key;
}

// The terminal refused the wait with no stop to act on: SIGTTOU was
// ignored or blocked at start, or the process group is orphaned; or may_stop
// is false, as the system discards every stop. A read of
// the wait's own descriptor lets job control stop the job by SIGTTIN,
// where that can; in the foreground it takes only keys typed before the
// prompt, which the flush would drop. Else the wait looks again in a
// while.
Step wait_for_the_foreground(const Wait &w, bool may_stop)
{
	if (may_stop && w.keys_are_own && masks.sigttin_stops) {
		unsigned char c;
		MaskedStretch sigttin_let_in(SIG_SETMASK, masks.reading);
		if (read(w.keys, &c, 1) < 0 && errno == EINTR)
			return Step::take_and_prompt;
	}
	const struct timespec look = {unstoppable_look_s, 0};
	pselect(0, nullptr, nullptr, nullptr, &look, &masks.let_in);
	return Step::take_and_prompt;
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
// that some of it was. Where s comes before the key and the terminal held
// it, the keys typed meanwhile are dropped before it takes more: they came
// before the prompt showed. False when a stop to act on cut it short, or
// the terminal refused that flush; a write that fails is given up. On a
// descriptor of the wait's own, which never blocks, the write runs with
// SIGTTOU alone let in, where it can stop the job, so that a terminal that
// lets only its foreground group write, as under stty tostop, refuses it
// from the background and job control stops the job; the other signals
// come in only while it waits in pselect. On standard error, which may
// block, signals are let in for the write itself, once a stop already
// recorded has been acted on.
bool write_to_terminal(const Wait &w, const char *s, bool before_the_key, bool *some_written)
{
	std::size_t n = std::strlen(s);
	while (n > 0) {
		ssize_t written;
		if (w.prompt_is_own) {
			MaskedStretch sigttou_let_in(SIG_SETMASK, masks.changing);
			written = write(w.prompt_to, s, n);
		} else {
			MaskedStretch let_in(SIG_SETMASK, masks.let_in);
			if (shared.stop_requested != 0)
				return false;
			written = write(w.prompt_to, s, n);
		}
		if (written > 0) {
			if (some_written != nullptr)
				*some_written = true;
			s += written;
			n -= static_cast<std::size_t>(written);
			continue;
		}
		bool held = written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
		if (held)
			wait_for_output(w.prompt_to);
		else if (written == 0 || errno != EINTR)
			return true;
		if (shared.stop_requested != 0)
			return false;
		if (!held || !before_the_key)
			continue;
		Change flushed = change_terminal(Guard::job_control,
						 [] { return tcflush(STDIN_FILENO, TCIFLUSH); });
		if (flushed == Change::refused)
			return false;
	}
	return true;
}

// Writes the prompt, on a line of its own where some of an earlier one is
// on the screen. False when a stop to act on cut it short.
bool show_prompt(Wait &w)
{
	if (w.prompt_shown) {
		if (!write_to_terminal(w, "\n", true, nullptr))
			return false;
		w.prompt_shown = false;
	}
	return write_to_terminal(w, w.prompt, true, &w.prompt_shown);
}

// Whether descriptors a and b are open on the same file.
bool same_file(int a, int b)
{
	struct stat sa, sb;
	return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
	       sa.st_ino == sb.st_ino;
}

// Opens name with a number above the standard streams'. Where a stream
// closed at start leaves its number free, that open holds the number
// while the next is made.
int open_above_the_streams(const char *name, int flags)
{
	int fd = open(name, flags);
	if (fd < 0 || fd > STDERR_FILENO)
		return fd;
	int above = open_above_the_streams(name, flags);
	close(fd);
	return above;
}

// A descriptor of the wait's own for the terminal that stream is on:
// opened again by its name, with flags, non-blocking, so that a read or a
// write never blocks and no other process's open file description
// changes. Its number is above the standard streams', so that a stream
// closed at start never comes to name it. -1 where none can be had: stream
// is no terminal, its name is not known, as in a chroot without the
// terminal's device, cannot be shown to open that same terminal, or cannot
// be opened.
int own_descriptor(int stream, int flags)
{
	const char *name = ttyname(stream);
	if (name == nullptr)
		return -1;
	int fd = open_above_the_streams(name, flags | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0)
		return -1;
	if (!opens_the_same_terminal(stream, fd)) {
		close(fd);
		return -1;
	}
	return fd;
}

// Reads the bytes that the sleep announced. From the wait's own descriptor
// it never blocks, and when another reader took the byte first, the wait
// goes back to its sleep; SIGTTIN alone comes in, so that a read from the
// background stops the job. Without such a descriptor, signals are let in,
// since the read then waits for the next byte, once a stop already
// recorded has been acted on.
ssize_t read_announced(const Wait &w, unsigned char *bytes, std::size_t n)
{
	if (w.keys_are_own) {
		MaskedStretch sigttin_let_in(SIG_SETMASK, masks.reading);
		return read(w.keys, bytes, n);
	}
	MaskedStretch let_in(SIG_SETMASK, masks.let_in);
	if (shared.stop_requested != 0) {
		errno = EINTR;
		return -1;
	}
	return read(w.keys, bytes, n);
}

// Whether c ends a line in canonical mode: a newline, or the end-of-line
// character where one is set.
bool ends_a_line(unsigned char c, const struct termios &modes)
{
	return c == '\n' || (c == modes.c_cc[VEOL] && c != _POSIX_VDISABLE);
}

// Another program in the job set its own modes under the wait, with no
// signal to say so, and a byte came in them. The claim is given up, so
// that those modes stay, and the key still ends the wait. In canonical
// mode it comes as a line, and the whole line is taken: a read gives at
// most one line, so the reads go on until one gives less than it could.
// Gives the next step: to read the rest of a key in the other modes, to
// sleep again where another reader took the line, or over.
Step key_in_another_programs_modes(Wait &w)
{
	drop_claim();
	w.in_another_programs_modes = true;
	struct termios now = {};
	if (tcgetattr(STDIN_FILENO, &now) != 0 || (now.c_lflag & ICANON) == 0)
		return Step::read_key;
	unsigned char line[max_key_length];
	ssize_t got = read_announced(w, line, sizeof line);
	if (got < 0)
		return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? Step::read_key
										 : Step::over;
	// A full read that ends the line is the whole line: another read would
	// wait for the next one, or take it.
	while (got == static_cast<ssize_t>(sizeof line) && !ends_a_line(line[got - 1], now))
		got = read_announced(w, line, sizeof line);
	return Step::over;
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

// Sleeps until the next byte of a key comes, or a signal, and adds the
// byte to the key. Gives the next step: over once the key is whole, once
// the rest of a key has not come in time, or where no key can come; else
// to read on.
Step read_key(Wait &w)
{
	const struct timespec rest_of_key = {0, rest_of_key_ns};
	int ready =
		wait_for_input(w.keys, w.key_length == 0 ? nullptr : &rest_of_key, &masks.let_in);
	if (ready < 0)
		return errno == EINTR ? Step::read_key : Step::over;
	if (ready == 0)
		return Step::over;
	if (!w.in_another_programs_modes && shared.claimed != 0 && foreground_or_no_job_control() &&
	    !in_the_waits_modes()) {
		// After a SIGSTOP and a continue since the sleep, the modes are
		// the shell's, set at the stop, not another program's under the
		// wait. The SIGCONT is let in, and the loop takes the terminal
		// anew: a sleep that finds a byte ready lets in no signal.
		if (is_pending(SIGCONT)) {
			const struct timespec now = {0, 0};
			pselect(0, nullptr, nullptr, nullptr, &now, &masks.let_in);
			return Step::read_key;
		}
		Step next = key_in_another_programs_modes(w);
		if (next != Step::read_key || shared.stop_requested != 0)
			return next;
	}
	unsigned char c;
	ssize_t got = read_announced(w, &c, 1);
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
