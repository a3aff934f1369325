// The wait's core driven through every sequence of events up to a depth,
// from each start: a model of the terminal and of job control answers each
// step as the system would, and the core decides where each answer leads.
// A unit test of src/wait_decisions.cpp as a whole.

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <termios.h>

#include <gtest/gtest.h>

#include "case_name.h"
#include "wait_decisions.h"

namespace {

// How far the model goes: every sequence of this many events.
constexpr int depth = 6;
// The most steps that may follow one another without a sleep while nothing
// changes: more is a spin.
constexpr int most_steps_awake = 8;

// Where the job starts: in the foreground; in the background, where job
// control stops it; on a terminal that is not its controlling one; and in
// the background as a PID namespace's init, whose stops the system
// discards and which sees no group outside the namespace; or in the
// background where the system discards its stops, the foreground group
// seen; or in the background with SIGTTOU ignored, where only SIGTTIN
// stops it.
enum class Start {
	foreground,
	background,
	no_job_control,
	nothing_can_stop,
	stops_discarded,
	sigttou_ignored,
};

// What comes from outside while the wait sleeps.
enum class Outside {
	key_byte,         // a byte of a key that goes on
	last_byte,        // the byte that ends a key
	timeout,          // the rest of a key did not come
	sigtstp,          // a stop signal
	sigcont,          // a continue, with no stop since
	fg,               // fg of a running job
	bg,               // a stop, then bg
	sigstop_fg,       // SIGSTOP, a shell's own modes set meanwhile, then fg
	others_modes,     // another program in the job sets its modes
	hang_up,          // the terminal hangs up
	ending_signal,    // SIGTERM: its handler puts the modes back, and the program ends
	tstp_then_cont,   // a stop signal, and a SIGCONT before the wait acts on it
	cont_at_put_back, // a stop signal, and a SIGCONT while the wait puts the terminal back
	output_held,      // Ctrl+S
	output_let_go,    // Ctrl+Q
};
constexpr Outside every_outside[] = {Outside::key_byte,
				     Outside::last_byte,
				     Outside::timeout,
				     Outside::sigtstp,
				     Outside::sigcont,
				     Outside::fg,
				     Outside::bg,
				     Outside::sigstop_fg,
				     Outside::others_modes,
				     Outside::hang_up,
				     Outside::output_held,
				     Outside::output_let_go,
				     Outside::ending_signal,
				     Outside::tstp_then_cont,
				     Outside::cont_at_put_back};

struct termios shell_modes()
{
	struct termios m = {};
	m.c_iflag = ICRNL | IXON;
	m.c_oflag = OPOST | ONLCR;
	m.c_cflag = CS8 | CREAD;
	m.c_lflag = ICANON | ECHO | ISIG;
	m.c_cc[VMIN] = 1;
	return m;
}

// The system as the wait meets it, and what the checks need to know.
struct World {
	Start start;
	bool foreground;
	bool stoppable;     // job control can stop the job
	bool job_control;   // the terminal is the controlling one
	bool sigttou_stops; // a change or a write from the background raises SIGTTOU
	bool gone = false;  // hung up
	bool held = false;  // output held by Ctrl+S
	struct termios modes = shell_modes();
	bool stop_recorded = false;
	bool to_the_background = false; // the next stop is continued by bg
	// A SIGCONT sent after the stop signal, and still blocked in the main
	// line: the system delivers it at the next sleep.
	bool cont_pending = false;
	// A SIGCONT to come while the terminal is put back for the stop.
	bool cont_at_put_back = false;
	// A stop or a continue since the last take: the screen may be anyone's.
	bool new_prompt_due = false;
	// The prompt's write waits for room, as output is held.
	bool prompt_held = false;
	// The wait's own record and state, as the shell keeps them.
	Take take = {};
	bool taken = false;
	bool restore_due = false;
	int prompts_this_take = 0;
	// Nothing woke the wait: it sleeps on where it was.
	bool slept_on = false;
	// A byte came in another program's modes: the wait reads it next.
	bool byte_in_others = false;
	bool last_byte_in_others = false;
	int key_bytes = 0;
	int bytes_before_prompt = 0; // typed while no prompt showed
	bool ended = false;
	bool ended_by_key = false;
	bool answer_typed_early = false; // the key was typed before its prompt showed
	std::vector<std::string> wrong;
	std::vector<const char *> uses_refused;
};

World world_at(Start start)
{
	World w;
	w.start = start;
	w.foreground = start != Start::background && start != Start::nothing_can_stop &&
		       start != Start::stops_discarded && start != Start::sigttou_ignored;
	w.stoppable = start != Start::nothing_can_stop && start != Start::stops_discarded;
	w.job_control = start != Start::no_job_control;
	w.sigttou_stops = start != Start::sigttou_ignored;
	return w;
}

Standing standing(const World &w)
{
	if (!w.job_control)
		return Standing::no_job_control;
	// A PID namespace's init sees 0 for every group outside it.
	if (w.start == Start::nothing_can_stop)
		return Standing::unseen_group;
	return w.foreground ? Standing::foreground : Standing::background;
}

void check(World &w, bool holds, const std::string &what)
{
	if (!holds)
		w.wrong.push_back(what);
}

// The terminal as it refuses or lets a use through; a refusal from the
// background raises the job's stop, where one can stop it. A read always
// raises SIGTTIN; a change raises SIGTTOU only where it is let in and not
// ignored. Else the terminal refuses nothing, and the use must not come
// where job control can stop the job.
bool terminal_lets(World &w, const char *use, bool sigttou_let_in = true)
{
	if (w.foreground || !w.job_control)
		return true;
	if (std::strcmp(use, "read") != 0 && (!sigttou_let_in || !w.sigttou_stops)) {
		check(w, !w.stoppable,
		      std::string("the terminal's ") + use + " went through in the background");
		return true;
	}
	// The wait catches SIGTTOU and SIGTTIN: the handler records the stop.
	w.uses_refused.push_back(use);
	w.stop_recorded = true;
	return false;
}

// Where no SIGTTOU can refuse the change, a look at the foreground group
// guards it.
void put_modes_back(World &w, bool sigttou_let_in = true)
{
	bool guarded = (sigttou_let_in && w.sigttou_stops) || may_use_the_terminal(standing(w));
	if (w.restore_due && !w.gone && modes_found(true, w.modes, w.take) == Modes::the_waits &&
	    guarded && terminal_lets(w, "restore", sigttou_let_in))
		w.modes = w.take.found;
	w.restore_due = false;
}

// A stop acted on: the modes put back, then stopped, or discarded where
// nothing can stop the job. The checks: no modes of the wait's at a stop.
Event stop(World &w)
{
	w.stop_recorded = false;
	// A SIGCONT already sent: raising the stop now would throw it away.
	if (w.cont_pending)
		return Event::stop_cancelled_first;
	put_modes_back(w);
	// Raised before the put-back: the SIGCONT cancels it in the system.
	if (w.cont_at_put_back) {
		w.cont_at_put_back = false;
		w.new_prompt_due = true;
		return Event::stop_cancelled;
	}
	if (!w.stoppable)
		return Event::stop_discarded;
	// Stopped with no SIGCONT to come: it would stay so for good.
	check(w, !w.cont_pending, "a SIGCONT after the last stop signal left the job stopped");
	check(w, !modes_match(w.modes, w.take.ours) || !w.taken || w.gone,
	      "the wait's modes left at a stop");
	// Stopped; the shell sets its own modes, and continues the job in the
	// foreground or, by bg, in the background.
	w.modes = shell_modes();
	w.foreground = !w.to_the_background || !w.job_control;
	w.to_the_background = false;
	w.new_prompt_due = true;
	return Event::stopped_and_continued;
}

Event take(World &w, Step step)
{
	if (w.gone)
		return Event::terminal_gone;
	struct termios found = modes_to_put_back(w.modes, w.taken, w.take);
	struct termios single = single_key_mode(found);
	if (!may_use_the_terminal(standing(w)) || !terminal_lets(w, "change"))
		return Event::change_refused;
	const Take last = w.take;
	w.take = {found, single};
	// A take anew is due one prompt of its own.
	if (step == Step::take_anew)
		w.prompts_this_take = 0;
	w.restore_due = true;
	w.modes = single;
	bool own = reported_are_the_waits(w.modes, w.taken, last);
	w.taken = true;
	if (!own)
		return Event::reported_others;
	if (step != Step::take_anew)
		return Event::modes_set_again;
	w.bytes_before_prompt = 0; // the flush
	w.key_bytes = 0;
	w.new_prompt_due = false;
	check(w, w.foreground || !w.job_control || !w.stoppable, "prompted in the background");
	// Held, the write waits for room in a sleep of its own.
	if (w.held) {
		w.prompt_held = true;
		return Event::woken;
	}
	w.prompts_this_take++;
	return Event::taken;
}

// The wait's loop, from step, until it sleeps or ends; false where it goes
// on without a sleep for longer than it may.
Step run_until_asleep(World &w, Step step, Event wake)
{
	if (w.ended)
		return Step::over;
	// The write of a held prompt takes what wakes it itself.
	if (!w.prompt_held)
		step = next_step(step, wake, standing(w));
	for (int awake = 0; awake < most_steps_awake; awake++) {
		if (w.prompt_held) {
			if (w.stop_recorded) {
				// A stop to act on cuts the write short.
				w.prompt_held = false;
				step = next_step(step, Event::prompt_cut_short, standing(w));
			} else if (w.held && !w.gone) {
				// Still held: asleep until there is room.
				w.cont_pending = false;
				return step;
			} else {
				// Let go, the prompt shows; on a terminal that hung up the
				// write is given up.
				w.prompt_held = false;
				if (!w.gone && drops_keys_after(Write::wait_for_room, true))
					w.bytes_before_prompt = 0;
				w.prompts_this_take++;
				step = next_step(step, Event::taken, standing(w));
			}
		}
		if (w.stop_recorded) {
			Step before = step;
			Event outcome = stop(w);
			step = next_step(step, outcome, standing(w));
			// A stop that a SIGCONT cancelled first is no stop: the prompt
			// and the key so far stay.
			check(w, outcome != Event::stop_cancelled_first || step == before,
			      "a stop cancelled first was taken as a stop");
		}
		if (step == Step::read_key &&
		    !(w.restore_due && may_use_the_terminal(standing(w)) &&
		      modes_found(!w.gone, w.modes, w.take) == Modes::the_waits)) {
			w.restore_due = false;
			step = next_step(step, Event::claim_lost, standing(w));
		}
		if (step == Step::over) {
			put_modes_back(w);
			w.ended = true;
			return step;
		}
		if (step == Step::take_anew || step == Step::set_modes_again) {
			step = next_step(step, take(w, step), standing(w));
			continue;
		}
		if (step == Step::refused && !w.foreground && w.job_control) {
			// The read with SIGTTIN let in: job control stops the job.
			w.stop_recorded = true;
			step = next_step(step, Event::looked, standing(w));
			continue;
		}
		if (step == Step::key_in_others && w.byte_in_others) {
			// The byte that came in those modes, read as a key's.
			w.byte_in_others = false;
			w.key_bytes++;
			w.ended_by_key = w.last_byte_in_others;
			step = next_step(step,
					 w.last_byte_in_others ? Event::last_byte : Event::key_byte,
					 standing(w));
			continue;
		}
		if (step == Step::read_key && w.bytes_before_prompt > 0) {
			// A byte typed before the prompt showed is still there to read:
			// the wait would take it as a key.
			w.bytes_before_prompt = 0;
			w.answer_typed_early = true;
			w.ended_by_key = true;
			step = next_step(step, Event::last_byte, standing(w));
			continue;
		}
		EXPECT_TRUE(sleeps(step));
		// Where job control can stop the job in the background, it does:
		// the wait never sleeps there.
		check(w, w.foreground || !w.job_control || !w.stoppable,
		      "asleep in the background where job control can stop the job");
		// A key is read only behind the one prompt of its take.
		check(w, step != Step::read_key || w.prompts_this_take == 1,
		      "not one prompt for the take");
		// After a stop the wait sleeps only behind a new prompt.
		check(w,
		      !w.new_prompt_due || step == Step::refused || step == Step::look_each_second,
		      "no new prompt after a stop");
		// The sleep lets a pending SIGCONT in.
		w.cont_pending = false;
		return step;
	}
	w.wrong.push_back("spins: no sleep and no end");
	w.ended = true;
	return Step::over;
}

// What an event from outside does to the world, and what the sleep wakes
// with.
Event happen(World &w, Step step, Outside o)
{
	switch (o) {
	case Outside::key_byte:
	case Outside::last_byte:
		if (!w.prompts_this_take || step == Step::refused ||
		    step == Step::look_each_second) {
			w.bytes_before_prompt++;
			return Event::woken;
		}
		if (!terminal_lets(w, "read"))
			return Event::read_refused;
		if (step == Step::read_key && w.restore_due && may_use_the_terminal(standing(w)) &&
		    modes_found(!w.gone, w.modes, w.take) != Modes::the_waits) {
			// The modes changed under the wait with no signal: the byte
			// gives the claim up, and the key comes in those modes.
			w.restore_due = false;
			w.byte_in_others = true;
			w.last_byte_in_others = o == Outside::last_byte;
			return Event::others_modes_byte;
		}
		w.key_bytes++;
		if (o == Outside::last_byte) {
			w.ended_by_key = true;
			return Event::last_byte;
		}
		return Event::key_byte;
	case Outside::timeout:
		return w.key_bytes > 0 ? Event::rest_of_key_timed_out : Event::woken;
	case Outside::sigtstp:
		w.stop_recorded = true;
		return Event::woken;
	case Outside::sigcont:
		w.stop_recorded = false;
		return Event::woken;
	case Outside::fg:
		w.foreground = true;
		return step == Step::look_each_second || step == Step::refused ? Event::looked
									       : Event::woken;
	case Outside::bg:
		// A stop, at which the shell sets its own modes and continues the
		// job in the background.
		w.stop_recorded = true;
		w.to_the_background = true;
		return Event::woken;
	case Outside::sigstop_fg:
		// SIGSTOP is not caught: the shell sets its own modes, and fg.
		w.modes = shell_modes();
		w.foreground = true;
		return Event::woken;
	case Outside::others_modes:
		// No signal says so: the wait sleeps on.
		w.modes = shell_modes();
		w.modes.c_lflag &= ~static_cast<tcflag_t>(ICANON);
		w.slept_on = true;
		return Event::woken;
	case Outside::hang_up:
		w.gone = true;
		return Event::no_key_can_come;
	case Outside::ending_signal:
		// The handler lets no signal in: its look guards the restore.
		put_modes_back(w, false);
		w.ended = true;
		return Event::woken;
	case Outside::tstp_then_cont:
		w.stop_recorded = true;
		w.cont_pending = true;
		return Event::woken;
	case Outside::cont_at_put_back:
		w.stop_recorded = true;
		w.cont_at_put_back = true;
		return Event::woken;
	case Outside::output_held:
		w.held = true;
		return Event::woken;
	case Outside::output_let_go:
		w.held = false;
		return Event::woken;
	}
	return Event::woken;
}

struct StartCase {
	const char *name;
	Start start;
	friend void PrintTo(const StartCase &c, std::ostream *os) { *os << c.name; }
};

class EveryOrderOfEvents : public testing::TestWithParam<StartCase> {};

// Depth first, every sequence of outside events up to the depth.
void explore(const World &w, Step step, int left, std::vector<Outside> &path, std::size_t *runs,
	     std::string *first_wrong)
{
	if (!w.wrong.empty() || w.ended || left == 0) {
		++*runs;
		if (!w.wrong.empty() && first_wrong->empty()) {
			first_wrong->assign(w.wrong.front()).append(" after events");
			for (Outside o : path)
				first_wrong->append(" ").append(
					std::to_string(static_cast<int>(o)));
		}
		return;
	}
	for (Outside o : every_outside) {
		World next = w;
		path.push_back(o);
		Event wake = happen(next, step, o);
		Step s = step;
		if (!next.slept_on)
			s = run_until_asleep(next, step, wake);
		next.slept_on = false;
		if (next.ended) {
			check(next,
			      !next.ended_by_key || next.prompts_this_take == 1 ||
				      !next.job_control || next.foreground,
			      "a key ended a wait with no prompt");
			check(next, !next.ended_by_key || !next.answer_typed_early,
			      "a key typed before its prompt showed was the answer");
			check(next, next.gone || !next.restore_due, "ended with the claim held");
			// Where the wait may use the terminal, its own modes never
			// stay at the end.
			check(next,
			      next.gone || !next.taken || !may_use_the_terminal(standing(next)) ||
				      !modes_match(next.modes, next.take.ours) ||
				      modes_match(next.take.found, next.take.ours),
			      "the wait's modes left at the end");
		}
		explore(next, s, left - 1, path, runs, first_wrong);
		path.pop_back();
	}
}

TEST_P(EveryOrderOfEvents, SleepsEndsOrMovesOnAndPutsTheModesBack)
{
	World w = world_at(GetParam().start);
	Step step = run_until_asleep(w, Step::take_anew, Event::looked);
	ASSERT_TRUE(w.wrong.empty()) << w.wrong.front();
	std::vector<Outside> path;
	std::size_t runs = 0;
	std::string first_wrong;
	explore(w, step, depth, path, &runs, &first_wrong);
	std::printf("%s: %zu sequences of up to %d events\n", GetParam().name, runs, depth);
	EXPECT_TRUE(first_wrong.empty()) << first_wrong;
}

INSTANTIATE_TEST_SUITE_P(, EveryOrderOfEvents,
			 testing::Values(StartCase{"Foreground", Start::foreground},
					 StartCase{"Background", Start::background},
					 StartCase{"NoJobControl", Start::no_job_control},
					 StartCase{"NothingCanStopIt", Start::nothing_can_stop},
					 StartCase{"StopsDiscarded", Start::stops_discarded},
					 StartCase{"SigttouIgnored", Start::sigttou_ignored}),
			 CaseName());

} // namespace
