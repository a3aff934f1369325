#ifndef TIMES_TABLE_WAIT_DECISIONS_H
#define TIMES_TABLE_WAIT_DECISIONS_H

// What the wait for a key on a terminal decides, from what its system calls
// found. Nothing here calls the system: the wait's shell makes the calls,
// hands their results in, and does what comes back.

#include <cstddef>

#include <sys/types.h>
#include <termios.h>

#include "same_terminal.h"

// Where the job stands, as a look at the terminal's foreground group finds.
enum class Standing {
	foreground,     // the program's process group is the foreground group
	background,     // another group is: the terminal refuses the wait
	unseen_group,   // 0: no foreground group, or one this PID namespace cannot name
	no_job_control, // the look failed: the terminal is not the controlling one
};

// What tcgetpgrp gave, against the program's own process group.
Standing standing_from(pid_t foreground, pid_t own_group);

// Whether the wait may change, read or write the terminal, as far as a
// look can tell: everywhere but in the background. A group that cannot be
// named may still be another's; only a refusal of the terminal tells.
bool may_use_the_terminal(Standing standing);

// What came of a change of the terminal: a tcsetattr or a tcflush.
enum class Change {
	made,
	refused, // the terminal is another process group's
	failed,  // the terminal is no use
};

// result and error are the call's; standing is a look made after it failed.
// EINTR is the SIGTTOU of a refusal, which cut the call short. An orphaned
// group gets EIO in place of a SIGTTOU.
Change change_outcome(int result, int error, Standing standing);

// What the sleep for a key's byte came to: pselect's result and errno, and
// whether the descriptor of a stop that the system holds pending was among
// those ready.
enum class Sleep {
	byte_ready, // a byte can be read
	timed_out,  // the rest of a key did not come in time
	woken,      // a signal came, or a stop is pending
	failed,     // the descriptor is no use
};
Sleep sleep_outcome(int ready, int error, bool stop_pending);

// What a read of a key's byte found.
enum class Read {
	byte,    // a byte of the key
	nothing, // none for now: another reader took it, or a signal came
	refused, // the terminal refused the read from the background
	over,    // no key can come: the terminal hung up or failed
};

// got and error are the read's. vmin_zero says whether the modes now have
// VMIN 0, where an empty read is no end of file; modes_readable whether
// tcgetattr worked. standing is a look made after a failure.
// Whether a failed read needs a look at the foreground group to tell what
// it means: all but a read with nothing for now, or one a signal cut short.
bool read_error_needs_a_look(int error);

Read read_outcome(ssize_t got, int error, bool modes_readable, bool vmin_zero, Standing standing);

// What a write of the prompt came to.
enum class Write {
	some,          // some of it was written
	wait_for_room, // none: the terminal's output is held, as by Ctrl+S
	again,         // none: a signal cut it short
	given_up,      // it failed, or the file takes nothing
};
Write write_outcome(ssize_t written, int error);

// Whether a descriptor's number can go into an fd_set, whose room ends at
// set_size (FD_SETSIZE). One at or past it must never be put in.
bool fits_in_a_set(int fd, int set_size);

// What a descriptor opened again by a stream's name is, from the identity
// of the terminal each is open on.
enum class Reopened {
	the_same_terminal,  // one the wait may use in the stream's place
	not_shown_the_same, // another file, or a terminal not shown to be the same
	past_the_set,       // its number does not fit in an fd_set
};
Reopened reopened_as(int fd, int set_size, const TerminalIdentity &stream,
		     const TerminalIdentity &reopened);

// Whether the keys typed so far are dropped after a write of the prompt
// came to outcome. Where the terminal held the write, as Ctrl+S does, the
// keys typed meanwhile came before the prompt showed. Not after the closing
// newline, which before_the_key says: what is typed then is the shell's.
bool drops_keys_after(Write outcome, bool before_the_key);

// The modes as the wait took the terminal: those it found, to put back,
// and its own, as the terminal reported them.
struct Take {
	struct termios found;
	struct termios ours;
};

// Field by field, but for the local flags the terminal driver sets itself.
bool modes_match(const struct termios &a, const struct termios &b);
// Single-key mode, from the modes now.
struct termios single_key_mode(const struct termios &now);
bool in_single_key_mode(const struct termios &modes);

// What a look at the modes finds, against the last take.
enum class Modes {
	the_waits,        // the modes of the last take
	another_programs, // others: another program's, or a shell's set at a stop
	gone,             // tcgetattr failed: the terminal hung up or is no use
};
Modes modes_found(bool readable, const struct termios &now, const Take &last);

// The modes a new take is to put back at the end: those found now, or,
// where now are the last take's own left by a stop, the ones that take
// found. taken says whether there was a last take.
struct termios modes_to_put_back(const struct termios &now, bool taken, const Take &last);

// Whether the modes that the terminal reported after the change are the
// wait's own: single-key mode, or the same modes the last take ended with,
// as a terminal that keeps a flag on reports each time.
bool reported_are_the_waits(const struct termios &reported, bool taken, const Take &last);

// Whether byte c ends a line in canonical modes: a newline, or the
// end-of-line character where one is set.
bool ends_a_line(unsigned char c, const struct termios &modes);

// The wait's steps.
enum class Step {
	take_anew,        // take the terminal, drop the keys typed so far, and prompt
	set_modes_again,  // set single-key mode again, the prompt and the key so far kept
	read_key,         // sleep until the next byte of a key
	key_in_others,    // the same, in modes that are not the wait's: no look at them
	refused,          // the terminal refused the wait: let job control stop the job
	look_each_second, // nothing can stop the job: look once a second until it may go on
	over,             // a key came, or none can come
};

// What happened at a step: the events that move the wait.
enum class Event {
	// Of a take.
	taken,            // single-key mode set, the keys so far dropped, the prompt written
	modes_set_again,  // single-key mode set again, the prompt and key kept
	reported_others,  // the terminal reported other modes than those set
	change_refused,   // the terminal refused the change or the flush
	terminal_gone,    // tcgetattr or tcsetattr failed
	prompt_cut_short, // a stop to act on came while the prompt was written
	// Of the sleep for a key and its read.
	woken,     // a signal, or a byte another reader took
	key_byte,  // a byte of the key, not its last
	last_byte, // the key is whole, or as long as a key is taken to be
	rest_of_key_timed_out,
	claim_lost,        // the modes are no longer the wait's, or the look refuses it
	others_modes_byte, // a byte came in another program's modes
	line_taken,        // in another program's canonical modes, the whole line was read
	read_refused,      // the terminal refused the read
	no_key_can_come,   // the terminal hung up, or failed
	// Of the wait in the background.
	looked, // the once-a-second look, or the read that job control may stop
	// Of a stop that a handler recorded, acted on.
	stop_cancelled_first, // a SIGCONT had come already: nothing was done
	stop_cancelled,       // a SIGCONT came while the terminal was put back
	stopped_and_continued,
	stop_discarded, // the system threw the stop away, as in an orphaned group
};

// Where an event leads from a step; standing is the last look's, where the
// event needs one. The wait's whole loop, in one place.
Step next_step(Step step, Event event, Standing standing);

// Whether the step sleeps in pselect, which the wait's loop needs to go
// round without spinning.
bool sleeps(Step step);

#endif
