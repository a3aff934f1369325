#include "wait_decisions.h"

#include <cerrno>

#include <unistd.h>

// Linux gives 0 for a terminal with no foreground group, as a
// pseudo-terminal's master side, whose changes it never refuses; and for
// a foreground group that the program's PID namespace cannot name, as
// from inside unshare -p, where the group may be another's. The look
// fails on a terminal that is not the program's controlling terminal, and
// so has no foreground group for it.
Standing standing_from(pid_t foreground, pid_t own_group)
{
	if (foreground < 0)
		return Standing::no_job_control;
	if (foreground == 0)
		return Standing::unseen_group;
	return foreground == own_group ? Standing::foreground : Standing::background;
}

bool may_use_the_terminal(Standing standing)
{
	return standing != Standing::background;
}

Change change_outcome(int result, int error, Standing standing)
{
	if (result == 0)
		return Change::made;
	if (error == EINTR || standing == Standing::background)
		return Change::refused;
	// An orphaned group in the background whose foreground group cannot be
	// named.
	if (error == EIO && standing == Standing::unseen_group)
		return Change::refused;
	return Change::failed;
}

// In single-key mode a read on a live terminal gives a byte or nothing to
// read; an empty one is the end of file of a terminal that hung up. Linux
// fails tcgetattr on such a terminal. Modes with VMIN 0, which another
// program may have set, give empty reads on a live terminal. A pending stop
// wakes the sleep as a caught one would, a byte ready or not: the stop
// comes first.
Sleep sleep_outcome(int ready, int error, bool stop_pending)
{
	if (ready > 0)
		return stop_pending ? Sleep::woken : Sleep::byte_ready;
	if (ready == 0)
		return Sleep::timed_out;
	return error == EINTR ? Sleep::woken : Sleep::failed;
}

bool read_error_needs_a_look(int error)
{
	return error != EAGAIN && error != EWOULDBLOCK && error != EINTR;
}

Read read_outcome(ssize_t got, int error, bool modes_readable, bool vmin_zero, Standing standing)
{
	if (got > 0)
		return Read::byte;
	if (got == 0)
		return modes_readable && vmin_zero ? Read::nothing : Read::over;
	if (!read_error_needs_a_look(error))
		return Read::nothing;
	if (standing == Standing::background ||
	    (error == EIO && standing == Standing::unseen_group))
		return Read::refused;
	return Read::over;
}

// A non-blocking descriptor gives EAGAIN while output is held.
Write write_outcome(ssize_t written, int error)
{
	if (written > 0)
		return Write::some;
	if (written < 0 && (error == EAGAIN || error == EWOULDBLOCK))
		return Write::wait_for_room;
	if (written < 0 && error == EINTR)
		return Write::again;
	return Write::given_up;
}

bool fits_in_a_set(int fd, int set_size)
{
	return fd >= 0 && fd < set_size;
}

// Whether the terminals are the same is is_same_terminal's to say; a
// number past the set rules a descriptor out, whatever it is open on.
Reopened reopened_as(int fd, int set_size, const TerminalIdentity &stream,
		     const TerminalIdentity &reopened)
{
	if (!fits_in_a_set(fd, set_size))
		return Reopened::past_the_set;
	if (!is_same_terminal(stream, reopened))
		return Reopened::not_shown_the_same;
	return Reopened::the_same_terminal;
}

bool drops_keys_after(Write outcome, bool before_the_key)
{
	return outcome == Write::wait_for_room && before_the_key;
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
bool modes_match(const struct termios &a, const struct termios &b)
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

// Non-canonical mode without echo, in which a read returns once a byte has
// come, and with each byte as it was typed. ISIG is turned on, so that
// Ctrl+C and Ctrl+Z send their signals. VMIN 1 also suits a shell that
// gets these modes while the program is stopped by SIGSTOP: its reads
// still wait for a key.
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

bool in_single_key_mode(const struct termios &modes)
{
	return (modes.c_iflag & key_breaking_input) == 0 &&
	       (modes.c_lflag & single_key_local_off) == 0 && (modes.c_lflag & ISIG) != 0 &&
	       modes.c_cc[VMIN] == 1 && modes.c_cc[VTIME] == 0;
}

Modes modes_found(bool readable, const struct termios &now, const Take &last)
{
	if (!readable)
		return Modes::gone;
	return modes_match(now, last.ours) ? Modes::the_waits : Modes::another_programs;
}

// A SIGSTOP under a shell that does not put its own modes back, as dash,
// leaves the wait's own: the modes found then are still the ones to put
// back.
struct termios modes_to_put_back(const struct termios &now, bool taken, const Take &last)
{
	return taken && modes_match(now, last.ours) ? last.found : now;
}

// Other modes than single-key mode, reported for the first time, may be a
// shell's, set at a SIGSTOP between the change and the look: the wait takes
// the terminal again to see. Reported again, the terminal keeps them
// itself.
bool reported_are_the_waits(const struct termios &reported, bool taken, const Take &last)
{
	return in_single_key_mode(reported) || (taken && modes_match(reported, last.ours));
}

bool ends_a_line(unsigned char c, const struct termios &modes)
{
	return c == '\n' || (c == modes.c_cc[VEOL] && c != _POSIX_VDISABLE);
}

namespace {

// Where a stop's outcome leads. After a real stop, or a SIGCONT that came
// while the terminal was put back, the screen may have been anyone's: a new
// prompt and a new key. A stop the system discards changes nothing, but
// where the terminal refused the wait and nothing can stop the job: then
// the wait looks once a second, as it would spin otherwise.
Step after_stop(Step step, Event event, Standing standing)
{
	switch (event) {
	case Event::stop_cancelled:
	case Event::stopped_and_continued:
		return Step::take_anew;
	case Event::stop_discarded:
		if (step == Step::refused || !may_use_the_terminal(standing))
			return Step::look_each_second;
		// The modes were put back for the stop: set again, the prompt
		// and the bytes of a key already read kept.
		if (step == Step::read_key || step == Step::key_in_others)
			return Step::set_modes_again;
		return step;
	default:
		return step;
	}
}

} // namespace

Step next_step(Step step, Event event, Standing standing)
{
	switch (event) {
	case Event::stop_cancelled_first:
	case Event::stop_cancelled:
	case Event::stopped_and_continued:
	case Event::stop_discarded:
		return after_stop(step, event, standing);
	case Event::taken:
	case Event::modes_set_again:
		return Step::read_key;
	case Event::reported_others:
	case Event::prompt_cut_short:
	case Event::claim_lost:
	case Event::looked:
		return Step::take_anew;
	case Event::change_refused:
	case Event::read_refused:
		return Step::refused;
	case Event::terminal_gone:
	case Event::no_key_can_come:
	case Event::last_byte:
	case Event::rest_of_key_timed_out:
	case Event::line_taken:
		return Step::over;
	case Event::others_modes_byte:
		return Step::key_in_others;
	case Event::woken:
	case Event::key_byte:
		return step;
	}
	return step;
}

bool sleeps(Step step)
{
	return step == Step::read_key || step == Step::key_in_others || step == Step::refused ||
	       step == Step::look_each_second;
}
