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
// - What the wait decides from what a call found is decided in
//   wait_decisions.cpp, which makes no call; this file makes the calls and
//   does what comes back. The loop's steps and where each event leads them
//   are next_step's.
// - The main line holds the caught signals blocked, but for the fault
//   signals. They come in only at the calls that the table below names, so
//   every look at shared state and the act that follows it see the same
//   state, with one exception: without a descriptor of its own, the look
//   for a recorded stop and the read or write that may block are two
//   steps, and a stop between them waits for the call. The wait sleeps until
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
// - Where the system shows a pending signal without taking it
//   (pending_stops.h), SIGTSTP gets no handler: it stays blocked at its
//   default action, and a descriptor that is readable while it is pending
//   is in every sleep's set. The main line puts the terminal back and lets
//   it in, and the system stops the program. A SIGCONT that comes first
//   discards it in the system, so none is lost. SIGTTIN and SIGTTOU keep
//   their handlers: they are let in across the terminal's calls, so that
//   the terminal refuses the background, and let in at their default
//   action, they would stop the program with the terminal not put back.
// - The terminal belongs to the foreground process group. The main line
//   changes it and writes it with SIGTTOU let in, and reads it with SIGTTIN
//   let in, so that from the background the terminal refuses the change,
//   the read, or the write where it lets only its foreground group write,
//   and job control stops the whole job. Where SIGTTOU was ignored or
//   blocked at start, a look at the foreground group guards each change, as
//   it does in the handlers, which let no signal in.
// - The modes put back are those found when the wait last took the
//   terminal. It takes it anew after a real stop, and where a look after a
//   signal finds modes that are no longer its own, as a shell sets its own
//   at a stop. Another program in the job may set its modes under the
//   wait: a byte that comes in them gives the claim up, and the key comes
//   in those modes, which stay. Its own single-key modes, found anew, are a
//   stop's leftover: the modes found before are kept.
// - A descriptor whose number does not fit in an fd_set is never put in
//   one: the wait uses the standard stream in its place.
//
// Where the main line lets signals in:
//
//   call                                  may block  signals let in
//   pselect, for a byte, for the terminal yes        every caught signal
//     to take the prompt, or for a second            not blocked at start,
//     in the background                              and SIGCONT; never
//                                                    a watched SIGTSTP
//   read of standard input, write to      yes        the same
//     standard error, where the wait has
//     no descriptor of its own for them,
//     and the read in the background
//     that lets SIGTTIN stop the job
//   the stop                              yes        the same but SIGCONT,
//                                                    and the stop itself,
//                                                    also a watched one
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
#include "pending_stops.h"
#include "rest_of_key.h"
#include "same_terminal.h"
#include "signal_rules.h"
#include "wait_decisions.h"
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

// SIGTSTP, where the system shows it pending without taking it: fd is
// readable while it is, and -1 where a handler records it instead.
struct WatchedStop {
	int fd = -1;
};
WatchedStop watched_stop;

// Adds the watched stop's descriptor to in, where there is one, and gives
// the highest descriptor in the set, against highest so far.
int watch_the_stop_in(fd_set *in, int highest)
{
	if (watched_stop.fd < 0)
		return highest;
	FD_SET(watched_stop.fd, in);
	return watched_stop.fd > highest ? watched_stop.fd : highest;
}

// Waits until fd is readable, the timeout passes, a signal comes or the
// watched stop is pending, with mask as the signal mask meanwhile, and
// notes in stop_shown whether that stop is. pselect works on a terminal
// everywhere; poll does not support devices on every system. fd is
// standard input, or a descriptor of the wait's own that fits in a set.
int wait_for_input(int fd, const struct timespec *timeout, const sigset_t *mask, bool *stop_shown)
{
	fd_set in;
	FD_ZERO(&in);
	FD_SET(fd, &in);
	int highest = watch_the_stop_in(&in, fd);
	int ready = pselect(highest + 1, &in, nullptr, nullptr, timeout, mask);
	*stop_shown = ready > 0 && watched_stop.fd >= 0 && FD_ISSET(watched_stop.fd, &in);
	return ready;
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
		bool stop_shown;
		wait_for_input(STDIN_FILENO, nullptr, nullptr, &stop_shown);
	}
}

// The terminal path. -------------------------------------------------------

// How often the wait looks whether it may go on, where nothing can stop the
// job in the background: a shell's fg sends no SIGCONT to a job that is
// running, so no signal would say so.
constexpr long look_interval_s = 1;

// Room for the caught signals: more than any system the program is built
// for has. Should one have more, those past the room keep their actions.
constexpr int caught_room = 128;

struct Caught {
	int sig;
	struct sigaction old;
};

// Everything that a handler reads or writes. The rule for writing it: once
// the handlers are in, the main line writes it only with every caught
// signal blocked, the fault signals too (in an EveryCaughtSignalBlocked
// stretch), so that no handler finds it half written; a handler runs with
// every caught signal blocked by its sa_mask, so that handlers never nest.
struct Shared {
	// The last take of the terminal. While restore_due, take.found is to be
	// put back, but only over take.ours.
	Take take;
	volatile std::sig_atomic_t restore_due;
	// A stop signal for the main line to act on, or 0. A SIGCONT that comes
	// after it clears it.
	volatile std::sig_atomic_t stop_requested;
	Caught caught[caught_room];
	int caught_count;
	sigset_t caught_signals;
};
Shared shared;

// The main line's signal masks, each the set of signals blocked while it
// is in force. Set once the signals are caught.
struct Masks {
	sigset_t original; // the program's own, put back at the end
	// The main line's: the original, and every caught signal but the faults.
	sigset_t main_line;
	// For its sleeps: the original, but never with SIGCONT blocked, since
	// its handler only notes that the program was continued; and always
	// with the watched stop blocked, so that it stays pending.
	sigset_t while_sleeping;
	// For its changes of the terminal and its writes to its own
	// descriptor: the main line's, but with SIGTTOU let in where it can
	// stop the program, so that the terminal refuses a change from the
	// background, or a write where it lets only its foreground group
	// write, and stops the job.
	sigset_t while_changing;
	// For its reads of its own descriptor: the main line's, but with
	// SIGTTIN let in where it can stop the program, for the same reason.
	sigset_t while_reading;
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

// Where the main line writes the handlers' state.
class EveryCaughtSignalBlocked : public MaskedStretch {
      public:
	EveryCaughtSignalBlocked() : MaskedStretch(SIG_BLOCK, shared.caught_signals) {}
};

// Where keys are read from: a non-blocking descriptor of the wait's own,
// or standard input where none can be had.
struct KeyChannel {
	int fd = STDIN_FILENO;
	bool own = false;
	// Reads the bytes that a sleep announced. From the wait's own
	// descriptor it never blocks, and when another reader took the byte
	// first, the wait goes back to its sleep; SIGTTIN alone comes in, so
	// that a read from the background stops the job. Standard input may
	// block, as it then waits for the next byte: signals are let in, once
	// a stop already recorded has been acted on.
	ssize_t read_announced(unsigned char *bytes, std::size_t n) const;
	// A read that lets job control stop the job by SIGTTIN from the
	// background: on standard input, with every signal the sleeps let in.
	ssize_t read_that_may_block(unsigned char *bytes, std::size_t n) const;
};

// Where the prompt goes: a non-blocking descriptor of the wait's own where
// standard error is a terminal, so that a write never blocks; else
// standard error.
struct PromptChannel {
	int fd = STDERR_FILENO;
	bool own = false;
	// One write. On the wait's own descriptor, which never blocks, it runs
	// with SIGTTOU alone let in, where it can stop the job, so that a
	// terminal that lets only its foreground group write, as under stty
	// tostop, refuses it from the background and job control stops the
	// job; the other signals come in only while the wait sleeps for the
	// terminal to take more. On standard error, which may block,
	// signals are let in for the write itself, once a stop already recorded
	// has been acted on: such a stop fails it with EINTR.
	ssize_t write_some(const char *s, std::size_t n) const;
};

// The main line's own state of the wait.
struct Wait {
	const char *prompt;
	Encoding encoding;
	KeyChannel keys;
	PromptChannel prompt_to;
	bool prompt_shown = false; // some of a prompt is on the screen
	unsigned char key[max_key_length];
	std::size_t key_length = 0;
	// Whether the terminal has been taken once: shared.take then holds
	// that take.
	bool taken = false;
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
void put_the_handlers_in();
void catch_the_watched_stop();
bool is_pending(int sig);
bool stop_to_act_on();
void release_signals();
int own_descriptor(int stream, int flags);
bool same_terminal(int a, int b);
Standing look_at_the_foreground();
bool modes_still_the_waits();
bool in_the_waits_modes();
void drop_claim();
void put_modes_back(Guard guard);
Step act_on_stop(Step step);
Event take_terminal(Wait &w, Step step);
Event wait_for_the_foreground(const Wait &w, bool job_control_can_stop);
Event show_prompt(Wait &w);
Event read_key(Wait &w, Step step);
Event write_to_terminal(const Wait &w, const char *s, bool before_the_key, bool *some_written);

// What the step does; what happened comes back.
Event do_step(Wait &w, Step step)
{
	switch (step) {
	case Step::take_anew:
	case Step::set_modes_again:
		return take_terminal(w, step);
	case Step::read_key:
	case Step::key_in_others:
		return read_key(w, step);
	case Step::refused:
	case Step::look_each_second:
		return wait_for_the_foreground(w, step == Step::refused);
	case Step::over:
		break;
	}
	return Event::no_key_can_come;
}

void wait_on_terminal(const char *prompt)
{
	catch_signals();
	Wait w;
	w.prompt = prompt;
	w.encoding = key_encoding();
	bool keys_writable = true;
	w.keys.fd = own_descriptor(STDIN_FILENO, O_RDWR);
	if (w.keys.fd < 0) {
		keys_writable = false;
		w.keys.fd = own_descriptor(STDIN_FILENO, O_RDONLY);
	}
	w.keys.own = w.keys.fd >= 0;
	if (!w.keys.own)
		w.keys.fd = STDIN_FILENO;
	if (w.keys.own && keys_writable && same_terminal(STDERR_FILENO, w.keys.fd)) {
		w.prompt_to.fd = w.keys.fd;
	} else {
		int other = own_descriptor(STDERR_FILENO, O_WRONLY);
		if (other >= 0)
			w.prompt_to.fd = other;
	}
	w.prompt_to.own = w.prompt_to.fd != STDERR_FILENO;
	if (!w.keys.own || !w.prompt_to.own)
		catch_the_watched_stop();

	Step step = Step::take_anew;
	while (step != Step::over) {
		if (stop_to_act_on())
			step = act_on_stop(step);
		// The one place where a lost claim sends the wait back to
		// prompting: after a signal, a shell may have set its own modes at
		// a stop, or the program is in the background, where the screen
		// belongs to whoever has the terminal; or a handler put the modes
		// back. It is looked at after each byte and each signal, the only
		// things that wake the wait.
		if (step == Step::read_key && !modes_still_the_waits()) {
			drop_claim();
			step = next_step(step, Event::claim_lost, Standing::foreground);
		}
		if (step != Step::over)
			step = next_step(step, do_step(w, step), Standing::foreground);
	}
	// The modes first: a newline held by a stopped output, as on another
	// terminal that Ctrl+S holds, is not to hold them too.
	put_modes_back(Guard::job_control);
	// A stop that cuts the newline short, as a kill -TSTP while Ctrl+S
	// holds it, stops the program now; after fg the newline is written.
	while (w.prompt_shown && may_use_the_terminal(look_at_the_foreground()) &&
	       write_to_terminal(w, "\n", false, nullptr) == Event::prompt_cut_short)
		act_on_stop(Step::over);
	// A stop still to act on is raised, blocked, before the old actions
	// come back, so that a SIGCONT from then on cancels it; it stops the
	// program as the mask is put back. So does a watched stop still
	// pending, the system's own.
	if (shared.stop_requested != 0 && !is_pending(SIGCONT))
		raise(shared.stop_requested);
	release_signals();
	if (watched_stop.fd >= 0)
		close(watched_stop.fd);
	if (w.prompt_to.own && w.prompt_to.fd != w.keys.fd)
		close(w.prompt_to.fd);
	if (w.keys.own)
		close(w.keys.fd);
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
// blocked before the first handler is in. The main line holds them
// blocked but for the fault signals, which it blocks only while it writes
// the handlers' state.
void catch_signals()
{
	sigemptyset(&shared.caught_signals);
	sigprocmask(SIG_BLOCK, nullptr, &masks.original);
	masks.main_line = masks.original;
	shared.caught_count = 0;
	shared.stop_requested = 0;
	shared.restore_due = 0;
	watched_stop.fd = -1;
	struct sigaction tstp;
	if (sigaction(SIGTSTP, nullptr, &tstp) == 0 && (tstp.sa_flags & SA_SIGINFO) == 0 &&
	    tstp.sa_handler == SIG_DFL && sigismember(&masks.original, SIGTSTP) == 0)
		watched_stop.fd = watch_for_pending(SIGTSTP);
	// First pass: find them all, so that each handler then runs with every
	// other caught signal blocked and no handler interrupts another.
	int highest = highest_signal();
	for (int sig = 1; sig <= highest && shared.caught_count < caught_room; sig++) {
		Caught &c = shared.caught[shared.caught_count];
		if (sig == SIGTSTP && watched_stop.fd >= 0) {
			sigaddset(&masks.main_line, sig);
			continue;
		}
		if (!is_caught(sig) || sigaction(sig, nullptr, &c.old) != 0 ||
		    (c.old.sa_handler == SIG_IGN && sig != SIGCONT))
			continue;
		c.sig = sig;
		shared.caught_count++;
		sigaddset(&shared.caught_signals, sig);
		if (!is_fault(sig))
			sigaddset(&masks.main_line, sig);
	}
	masks.while_sleeping = masks.original;
	sigdelset(&masks.while_sleeping, SIGCONT);
	if (watched_stop.fd >= 0)
		sigaddset(&masks.while_sleeping, SIGTSTP);
	masks.while_changing = masks.main_line;
	masks.while_reading = masks.main_line;
	masks.sigttou_stops = sigismember(&shared.caught_signals, SIGTTOU) == 1 &&
			      sigismember(&masks.original, SIGTTOU) == 0;
	masks.sigttin_stops = sigismember(&shared.caught_signals, SIGTTIN) == 1 &&
			      sigismember(&masks.original, SIGTTIN) == 0;
	if (masks.sigttou_stops)
		sigdelset(&masks.while_changing, SIGTTOU);
	if (masks.sigttin_stops)
		sigdelset(&masks.while_reading, SIGTTIN);
	sigprocmask(SIG_SETMASK, &masks.main_line, nullptr);
	// Second pass.
	put_the_handlers_in();
}

// No SA_RESTART: a blocked read or write that a signal cuts short returns.
// Each handler runs with every caught signal blocked.
void put_the_handlers_in()
{
	struct sigaction ours = {};
	ours.sa_mask = shared.caught_signals;
	ours.sa_flags = 0;
	for (int i = 0; i < shared.caught_count; i++) {
		int sig = shared.caught[i].sig;
		ours.sa_handler = sig == SIGCONT           ? on_continue
				  : is_catchable_stop(sig) ? on_stop_signal
							   : on_ending_signal;
		sigaction(sig, &ours, nullptr);
	}
}

// Only pselect sees the watched stop. Where a read of standard input or a
// write to standard error may block outside it, SIGTSTP is caught after
// all, as where the system cannot show it pending, so that it cuts such a
// call short. It stays blocked meanwhile: one that came already is pending,
// and the handler records it when the wait next lets signals in.
void catch_the_watched_stop()
{
	if (watched_stop.fd < 0 || shared.caught_count >= caught_room)
		return;
	{
		EveryCaughtSignalBlocked held;
		Caught &c = shared.caught[shared.caught_count];
		sigaction(SIGTSTP, nullptr, &c.old);
		c.sig = SIGTSTP;
		shared.caught_count++;
		sigaddset(&shared.caught_signals, SIGTSTP);
	}
	close(watched_stop.fd);
	watched_stop.fd = -1;
	sigdelset(&masks.while_sleeping, SIGTSTP);
	put_the_handlers_in();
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

// Lets the pending stop sig in at its default action, which stops the
// program here. The signals that the sleeps let in come in too, so that
// one that came while the program was stopped, as SIGTERM before fg, ends
// it at once. SIGCONT stays blocked, so a continue leaves it pending.
Event let_the_stop_in(int sig)
{
	sigset_t stopping = masks.while_sleeping;
	sigaddset(&stopping, SIGCONT);
	sigdelset(&stopping, sig);
	{
		MaskedStretch let_in(SIG_SETMASK, stopping); // stops here
	}
	return is_pending(SIGCONT) ? Event::stopped_and_continued : Event::stop_discarded;
}

// Stops the program by sig, as its default action would, the terminal put
// back first. The stop is raised at once, still blocked, so that a SIGCONT
// from then on cancels it in the system; a stop signal generated later
// would throw such a SIGCONT away. It is let in only once the terminal has
// been put back, and only if it is still pending. Gives what became of it.
Event stop_by(int sig)
{
	if (is_pending(SIGCONT))
		return Event::stop_cancelled_first;
	raise(sig);
	put_modes_back(sig == SIGTTOU ? Guard::look : Guard::job_control);
	if (!is_pending(sig))
		return Event::stop_cancelled;
	struct sigaction ours;
	sigaction(sig, old_action(sig), &ours);
	Event outcome = let_the_stop_in(sig);
	sigaction(sig, &ours, nullptr);
	return outcome;
}

// Stops the program by the watched stop, which the system holds pending at
// its default action, the terminal put back first. A SIGCONT that came
// since it was generated has discarded it in the system, and one that
// comes later finds it stopping the program: neither is lost. Gives what
// became of it.
Event stop_by_the_watched(int sig)
{
	put_modes_back(Guard::job_control);
	if (!is_pending(sig))
		return Event::stop_cancelled;
	return let_the_stop_in(sig);
}

bool stop_to_act_on()
{
	return shared.stop_requested != 0 || (watched_stop.fd >= 0 && is_pending(SIGTSTP));
}

// Acts on the stop that a handler recorded, or else on the watched stop
// where it is pending. Gives the step the wait goes on with.
Step act_on_stop(Step step)
{
	int sig;
	{
		EveryCaughtSignalBlocked held;
		sig = shared.stop_requested;
		shared.stop_requested = 0;
	}
	Event outcome;
	if (sig != 0)
		outcome = stop_by(sig);
	else if (watched_stop.fd >= 0 && is_pending(SIGTSTP))
		outcome = stop_by_the_watched(SIGTSTP);
	else
		return step;
	// Only a discarded stop needs to know where the job stands.
	Standing standing =
		outcome == Event::stop_discarded ? look_at_the_foreground() : Standing::foreground;
	return next_step(step, outcome, standing);
}

// The terminal. -----------------------------------------------------------

// Always of standard input: the keys' terminal is the one whose foreground
// group counts, wherever the prompt goes.
Standing look_at_the_foreground()
{
	return standing_from(tcgetpgrp(STDIN_FILENO), getpgrp());
}

// Changes the terminal by change, a tcsetattr or a tcflush, as guard says.
// With SIGTTOU let in, the terminal refuses a change from the background
// and sends SIGTTOU to the whole process group, which job control stops.
// A look is needed where SIGTTOU was ignored or blocked at start too: the
// terminal then lets the change through.
template <class Call> Change change_terminal(Guard guard, Call change)
{
	int result;
	if (guard == Guard::job_control && masks.sigttou_stops) {
		MaskedStretch sigttou_let_in(SIG_SETMASK, masks.while_changing);
		result = change();
	} else {
		if (!may_use_the_terminal(look_at_the_foreground()))
			return Change::refused;
		result = change();
	}
	if (result == 0)
		return Change::made;
	// A SIGTTOU that cut it short needs no look to tell a refusal.
	int why = errno;
	return change_outcome(result, why,
			      why == EINTR ? Standing::background : look_at_the_foreground());
}

bool modes_now(struct termios *now)
{
	*now = {};
	return tcgetattr(STDIN_FILENO, now) == 0;
}

// Whether the wait still has its claim on the terminal: it made one, it
// may use the terminal, and the terminal still has its modes. Any other
// modes were set by another program in its job, as a pager that ends sets
// its own.
bool in_the_waits_modes()
{
	struct termios now;
	bool readable = modes_now(&now);
	return modes_found(readable, now, shared.take) == Modes::the_waits;
}

bool modes_still_the_waits()
{
	return shared.restore_due != 0 && may_use_the_terminal(look_at_the_foreground()) &&
	       in_the_waits_modes();
}

// Gives the claim up for good: only taking the terminal anew makes one.
void drop_claim()
{
	if (shared.restore_due == 0)
		return;
	EveryCaughtSignalBlocked held;
	shared.restore_due = 0;
}

// Puts the modes back that the wait found, where its claim still holds,
// and drops the claim. TCSANOW: TCSADRAIN would wait for output that
// Ctrl+S holds, and on a serial line the put-back comes after the prompt's
// newline anyway.
void put_modes_back(Guard guard)
{
	if (shared.restore_due != 0 && in_the_waits_modes())
		change_terminal(
			guard, [] { return tcsetattr(STDIN_FILENO, TCSANOW, &shared.take.found); });
	drop_claim();
}

// Takes the terminal: notes its modes as they are now, to put back at the
// end, and sets single-key mode. A claim may still be held here, as after
// a stop that a SIGCONT cancelled first, or a refused flush: the take
// replaces it. Taking the terminal anew, it also drops the keys typed so
// far and prompts.
Event take_terminal(Wait &w, Step step)
{
	struct termios now;
	if (!modes_now(&now))
		return Event::terminal_gone;
	const Take last = shared.take;
	struct termios found = modes_to_put_back(now, w.taken, last);
	struct termios single = single_key_mode(found);
	// Claimed before the change, so that a signal during it finds the modes
	// to put back; until the change, the terminal is as it was found.
	{
		EveryCaughtSignalBlocked held;
		shared.take.found = found;
		shared.take.ours = single;
		shared.restore_due = 1;
	}
	Change set = change_terminal(Guard::job_control, [&single] {
		return tcsetattr(STDIN_FILENO, TCSANOW, &single);
	});
	if (set != Change::made) {
		// Refused, the claim is gone until the wait may go on; failed, the
		// terminal is no use. The last take stays the one to compare with.
		drop_claim();
		EveryCaughtSignalBlocked held;
		shared.take = last;
		return set == Change::refused ? Event::change_refused : Event::terminal_gone;
	}
	// As the terminal reports them, which is what later looks compare. A
	// SIGSTOP between the change and this look lets a shell set its own.
	struct termios reported;
	if (!modes_now(&reported))
		return Event::terminal_gone;
	bool own = reported_are_the_waits(reported, w.taken, last);
	{
		EveryCaughtSignalBlocked held;
		shared.take.ours = reported;
	}
	w.taken = true;
	if (!own) {
		// Should the terminal keep these modes itself, the next take finds
		// them as this take's own, and puts back the ones found now.
		drop_claim();
		return Event::reported_others;
	}
	if (step != Step::take_anew)
		return Event::modes_set_again;
	// The keys pressed before a prompt are not its answer. TCIFLUSH, not
	// TCSAFLUSH: a flush does not wait for output that Ctrl+S has stopped.
	// Nor TCIOFLUSH, which would drop the table not yet sent on a slow
	// serial line. A flush that fails in the foreground is not tried again: the wait
	// goes on without it.
	if (change_terminal(Guard::job_control, [] { return tcflush(STDIN_FILENO, TCIFLUSH); }) ==
	    Change::refused)
		return Event::change_refused;
	w.key_length = 0;
	return show_prompt(w);
}

ssize_t KeyChannel::read_that_may_block(unsigned char *bytes, std::size_t n) const
{
	MaskedStretch let_in(SIG_SETMASK, masks.while_sleeping);
	if (stop_to_act_on()) {
		errno = EINTR;
		return -1;
	}
	return read(fd, bytes, n);
}

ssize_t KeyChannel::read_announced(unsigned char *bytes, std::size_t n) const
{
	if (!own)
		return read_that_may_block(bytes, n);
	MaskedStretch sigttin_let_in(SIG_SETMASK, masks.while_reading);
	return read(fd, bytes, n);
}

ssize_t PromptChannel::write_some(const char *s, std::size_t n) const
{
	if (own) {
		MaskedStretch sigttou_let_in(SIG_SETMASK, masks.while_changing);
		return write(fd, s, n);
	}
	MaskedStretch let_in(SIG_SETMASK, masks.while_sleeping);
	if (stop_to_act_on()) {
		errno = EINTR;
		return -1;
	}
	return write(fd, s, n);
}

// The terminal refused the wait with no stop to act on: SIGTTOU was
// ignored or blocked at start, or the process group is orphaned; or
// job_control_can_stop is false, as the system discards every stop. A
// read lets job control stop the job by SIGTTIN, where that can. The
// wait's own descriptor never blocks: in the foreground it takes only keys
// typed before the prompt, which the flush would drop. Standard input is
// read only once a look finds the job in the background; should fg come
// between the look and the read, the read waits for a key typed before the
// prompt. Else the wait looks again in a while.
Event wait_for_the_foreground(const Wait &w, bool job_control_can_stop)
{
	if (job_control_can_stop && masks.sigttin_stops) {
		unsigned char c;
		ssize_t got = 0;
		if (w.keys.own)
			got = w.keys.read_announced(&c, 1);
		else if (!may_use_the_terminal(look_at_the_foreground()))
			got = w.keys.read_that_may_block(&c, 1);
		if (got < 0 && errno == EINTR)
			return Event::looked;
	}
	const struct timespec look = {look_interval_s, 0};
	fd_set in;
	FD_ZERO(&in);
	int highest = watch_the_stop_in(&in, -1);
	pselect(highest + 1, &in, nullptr, nullptr, &look, &masks.while_sleeping);
	return Event::looked;
}

// Waits until fd takes more, with signals let in, or the watched stop is
// pending: the terminal's output is stopped, as by Ctrl+S, and fd is
// non-blocking.
int wait_for_output(int fd)
{
	fd_set in, out;
	FD_ZERO(&in);
	FD_ZERO(&out);
	FD_SET(fd, &out);
	int highest = watch_the_stop_in(&in, fd);
	return pselect(highest + 1, &in, &out, nullptr, nullptr, &masks.while_sleeping);
}

// Writes s where the prompt goes, and notes in some_written, where given,
// that some of it was. Where s comes before the key, before_the_key says
// so, and the keys typed while the terminal held it are dropped before it
// takes more. Event::taken where all of it was written, or a write that
// failed was given up; Event::prompt_cut_short where a stop to act on cut
// it short; Event::change_refused where the terminal refused that flush.
Event write_to_terminal(const Wait &w, const char *s, bool before_the_key, bool *some_written)
{
	std::size_t n = std::strlen(s);
	while (n > 0) {
		ssize_t written = w.prompt_to.write_some(s, n);
		Write outcome = write_outcome(written, errno);
		switch (outcome) {
		case Write::some:
			if (some_written != nullptr)
				*some_written = true;
			s += written;
			n -= static_cast<std::size_t>(written);
			continue;
		case Write::wait_for_room:
			wait_for_output(w.prompt_to.fd);
			break;
		case Write::again:
			break;
		case Write::given_up:
			return Event::taken;
		}
		if (stop_to_act_on())
			return Event::prompt_cut_short;
		if (drops_keys_after(outcome, before_the_key) &&
		    change_terminal(Guard::job_control, [] {
			    return tcflush(STDIN_FILENO, TCIFLUSH);
		    }) == Change::refused)
			return Event::change_refused;
	}
	return Event::taken;
}

// Writes the prompt, on a line of its own where some of an earlier one is
// on the screen. What came of it, as write_to_terminal says.
Event show_prompt(Wait &w)
{
	if (w.prompt_shown) {
		Event newline = write_to_terminal(w, "\n", true, nullptr);
		if (newline != Event::taken)
			return newline;
		w.prompt_shown = false;
	}
	return write_to_terminal(w, w.prompt, true, &w.prompt_shown);
}

// Whether descriptor b may stand in for a, as its own descriptor for the
// terminal that a is on.
bool same_terminal(int a, int b)
{
	return reopened_as(b, FD_SETSIZE, terminal_identity(a), terminal_identity(b)) ==
	       Reopened::the_same_terminal;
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
// terminal's device, cannot be shown to open that same terminal, or
// cannot be opened; or the number is past what an fd_set holds, as where
// the program was started with many descriptors open.
int own_descriptor(int stream, int flags)
{
	const char *name = ttyname(stream);
	if (name == nullptr)
		return -1;
	int fd = open_above_the_streams(name, flags | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0)
		return -1;
	if (!same_terminal(stream, fd)) {
		close(fd);
		return -1;
	}
	return fd;
}

// What a read of keys found, as an event of the wait.
Event read_event(ssize_t got, int error)
{
	bool readable = true;
	bool vmin_zero = false;
	Standing standing = Standing::foreground;
	if (got == 0) {
		struct termios now;
		readable = modes_now(&now);
		vmin_zero = now.c_cc[VMIN] == 0;
	} else if (got < 0 && read_error_needs_a_look(error)) {
		standing = look_at_the_foreground();
	}
	switch (read_outcome(got, error, readable, vmin_zero, standing)) {
	case Read::byte:
		return Event::key_byte;
	case Read::nothing:
		return Event::woken;
	case Read::refused:
		return Event::read_refused;
	case Read::over:
		break;
	}
	return Event::no_key_can_come;
}

// Another program in the job set its own modes under the wait, with no
// signal to say so, and a byte came in them. The claim is given up, so
// that those modes stay, and the key still ends the wait. In canonical
// mode it comes as a line, and the whole line is taken: a read gives at
// most one line, so the reads go on until one gives less than it could.
// A hang-up comes here too, as modes that cannot be read.
Event key_in_another_programs_modes(Wait &w)
{
	drop_claim();
	struct termios now;
	if (!modes_now(&now) || (now.c_lflag & ICANON) == 0)
		return Event::others_modes_byte;
	unsigned char line[max_key_length];
	ssize_t got = w.keys.read_announced(line, sizeof line);
	if (got < 0) {
		Event e = read_event(got, errno);
		return e == Event::woken ? Event::others_modes_byte : e;
	}
	// A full read that ends the line is the whole line: another read would
	// wait for the next one, or take it.
	while (got == static_cast<ssize_t>(sizeof line) && !ends_a_line(line[got - 1], now))
		got = w.keys.read_announced(line, sizeof line);
	return Event::line_taken;
}

// Sleeps until the next byte of a key comes, or a signal, and adds the
// byte to the key.
Event read_key(Wait &w, Step step)
{
	const struct timespec rest_of_key = {0, rest_of_key_ns};
	bool stop_shown;
	int ready = wait_for_input(w.keys.fd, w.key_length == 0 ? nullptr : &rest_of_key,
				   &masks.while_sleeping, &stop_shown);
	switch (sleep_outcome(ready, errno, stop_shown)) {
	case Sleep::byte_ready:
		break;
	case Sleep::timed_out:
		return Event::rest_of_key_timed_out;
	case Sleep::woken:
		return Event::woken;
	case Sleep::failed:
		return Event::no_key_can_come;
	}
	if (step == Step::read_key && shared.restore_due != 0 &&
	    may_use_the_terminal(look_at_the_foreground()) && !in_the_waits_modes()) {
		// After a SIGSTOP and a continue since the sleep, the modes are
		// the shell's, set at the stop, not another program's under the
		// wait. The SIGCONT is let in, and the loop takes the terminal
		// anew: a sleep that finds a byte ready lets in no signal.
		if (is_pending(SIGCONT)) {
			const struct timespec now = {0, 0};
			pselect(0, nullptr, nullptr, nullptr, &now, &masks.while_sleeping);
			return Event::woken;
		}
		return key_in_another_programs_modes(w);
	}
	unsigned char c;
	ssize_t got = w.keys.read_announced(&c, 1);
	if (got == 1) {
		w.key[w.key_length++] = c;
		return key_is_whole(w.key, w.key_length, w.encoding) ||
				       w.key_length == max_key_length
			       ? Event::last_byte
			       : Event::key_byte;
	}
	return read_event(got, errno);
}

} // namespace
