// Every moment of the wait, swept: on each of its paths, each signal that
// matters comes just before and just after each call of each kind the
// preload wraps, at every count of that call the path makes. The program
// runs as a job under a job-control shell that sets its own modes at each
// stop, as bash does, so that stops are real.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "case_name.h"
#include "files.h"
#include "job_control_shell.h"
#include "program.h"
#include "pty.h"
#include "target.h"
#include "terminal_fixture.h"

namespace {

// How the user goes through the wait.
enum class Path {
	key,                // a key ends it
	ctrl_z_then_fg,     // Ctrl+Z at the first prompt, fg, then a key
	background_then_fg, // started in the background, fg once it stops there, then a key
};

// What a signal is to do, as a user would see it.
enum class Effect {
	ends,            // ends the program by that signal, the modes as found
	stops,           // stops the job; after fg, the wait goes on
	continues,       // changes nothing, but may cancel a stop that came just before it
	changes_nothing, // changes nothing at all
};

struct Signals {
	const char *name;
	std::vector<int> raised; // in their order
	Effect effect;
};

const Signals all_signals[] = {
	{"Tstp", {SIGTSTP}, Effect::stops},     {"Stop", {SIGSTOP}, Effect::stops},
	{"Cont", {SIGCONT}, Effect::continues}, {"TstpCont", {SIGTSTP, SIGCONT}, Effect::continues},
	{"Term", {SIGTERM}, Effect::ends},      {"Int", {SIGINT}, Effect::ends},
	{"Hup", {SIGHUP}, Effect::ends},        {"Winch", {SIGWINCH}, Effect::changes_nothing},
};

struct Call {
	const char *kind; // as RAISE_AT names it
	const char *name;
};

const Call all_calls[] = {
	{"group-look", "GroupLook"},
	{"modes-look", "ModesLook"},
	{"mode-change", "ModeChange"},
	{"flush", "Flush"},
	{"prompt", "Prompt"},
	{"sleep", "Sleep"},
	{"read", "Read"},
	{"restore", "Restore"},
	{"pending", "Pending"},
	{"open", "Open"},
};

struct SweptMoment {
	std::string name;
	Path path;
	Signals signals;
	Call call;
	bool before;
	friend void PrintTo(const SweptMoment &c, std::ostream *os) { *os << c.name; }
};

std::vector<SweptMoment> swept_moments()
{
	std::vector<SweptMoment> all;
	const std::pair<Path, const char *> paths[] = {
		{Path::key, "Key"},
		{Path::ctrl_z_then_fg, "CtrlZThenFg"},
		{Path::background_then_fg, "BackgroundThenFg"}};
	for (auto [path, path_name] : paths)
		for (const Signals &s : all_signals)
			for (const Call &c : all_calls)
				for (bool before : {true, false})
					all.push_back({std::string(path_name) + s.name +
							       (before ? "Before" : "After") +
							       c.name,
						       path, s, c, before});
	return all;
}

// How often text shows on the screen.
std::size_t times_shown(const std::string &screen, const std::string &text)
{
	std::size_t n = 0;
	for (std::size_t at = screen.find(text); at != std::string::npos;
	     at = screen.find(text, at + text.size()))
		n++;
	return n;
}

// Bytes of input on the terminal not read yet, a line begun or not: in
// canonical mode the count leaves out a line not ended, so canonical mode
// is off while it is taken.
int unread_bytes(const Pty &pty)
{
	struct termios now = pty.modes();
	struct termios raw = now;
	raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
	tcsetattr(pty.slave(), TCSANOW, &raw);
	int n = pty.unread_input();
	tcsetattr(pty.slave(), TCSANOW, &now);
	return n;
}

// The wait's single-key mode on top of modes, which a SIGSTOP may leave.
struct termios single_key(struct termios modes)
{
	modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
#ifdef EXTPROC
	modes.c_lflag &= ~static_cast<tcflag_t>(EXTPROC);
#endif
	modes.c_lflag |= ISIG;
	modes.c_iflag &= ~static_cast<tcflag_t>(ISTRIP | IGNCR | PARMRK);
	modes.c_cc[VMIN] = 1;
	modes.c_cc[VTIME] = 0;
	return modes;
}

std::string printable(const std::string &text)
{
	std::string out;
	for (char c : text) {
		unsigned char u = static_cast<unsigned char>(c);
		if (c == '\r')
			out += "\\r";
		else if (c == '\n')
			out += "\\n";
		else if (u < 0x20 || u >= 0x7f)
			out += "\\x" + std::to_string(u);
		else
			out += c;
	}
	return out;
}

// What one run through the path showed.
struct Outcome {
	struct termios before = {}; // the terminal's modes, and the shell's, at the start
	std::vector<AtTheStop> stops;
	// Whether the wait had taken a key typed before each stop: typed, and
	// nothing left unread at the stop.
	std::vector<bool> key_taken;
	// The prompts shown between the start, each stop and the end.
	std::vector<std::size_t> prompts = {0};
	bool stopped_in_the_background = true;
	bool ctrl_z_cancelled = false;
	std::string hung; // what the test waited for in vain, when it did
	int status = -1;  // the shell's, which ends as its job did
	struct termios end_modes = {};
	int unread = -1;
	std::string screen;
};

constexpr auto event_timeout = 5s;
// How long a Ctrl+Z may go without a stop where a SIGCONT may cancel it.
constexpr auto cancelled_ctrl_z = 2s;

// Goes through the path with the program's settings in env: at each prompt
// types a key, or Ctrl+Z at the first one on that path; at each stop has
// the shell continue the job in the foreground. A stop marker goes into
// count_file, when given, at each stop.
Outcome go_through(Path path, const std::vector<std::string> &env, bool ctrl_z_may_be_cancelled,
		   const std::string &count_file = "")
{
	Outcome r;
	Pty pty;
	r.before = pty.modes();
	Shell shell(pty.slave(),
		    path == Path::background_then_fg
			    ? Job::background_under_a_shell_that_sets_its_modes
			    : Job::stops_under_a_shell_that_sets_its_modes,
		    env);
	bool ctrl_z_due = path == Path::ctrl_z_then_fg;
	bool key_typed = false;
	// When the Ctrl+Z was typed whose stop has not come yet.
	bool ctrl_z_pending = false;
	auto ctrl_z_typed_at = std::chrono::steady_clock::now();
	std::size_t seen = 0;
	const char *waiting_for = "a prompt";
	auto last_event = std::chrono::steady_clock::now();
	auto answer_prompts = [&] {
		for (std::size_t shown = times_shown(pty.screen(), prompt_start); seen < shown;
		     seen++) {
			r.prompts.back()++;
			last_event = std::chrono::steady_clock::now();
			if (ctrl_z_due) {
				pty.type("\x1a");
				ctrl_z_due = false;
				ctrl_z_pending = true;
				ctrl_z_typed_at = last_event;
				waiting_for = "the stop by Ctrl+Z";
			} else {
				pty.type("k");
				key_typed = true;
				waiting_for = "the end after a key";
			}
		}
	};
	for (;;) {
		pty.read_until("\x01", 5ms);
		answer_prompts();
		auto now = std::chrono::steady_clock::now();
		if (shell.has_news()) {
			News news = shell.news();
			if (news == News::none)
				break;
			bool typed_before = key_typed;
			// The screen up to the stop belongs to the time before it.
			pty.read_until("\x01", 20ms);
			if (news == News::stopped) {
				AtTheStop found = shell.found_at_the_stop();
				r.stops.push_back(found);
				r.key_taken.push_back(typed_before && found.unread == 0);
				if (!count_file.empty()) {
					int fd = open(count_file.c_str(),
						      O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC,
						      0600);
					(void)write(fd, "stop\n", 5);
					close(fd);
				}
			} else {
				r.stopped_in_the_background = false;
			}
			answer_prompts();
			r.prompts.push_back(0);
			key_typed = false;
			ctrl_z_pending = false;
			waiting_for = "a prompt or the end after fg";
			shell.order(Order::fg);
			last_event = std::chrono::steady_clock::now();
			continue;
		}
		if (ctrl_z_pending && ctrl_z_may_be_cancelled &&
		    now - ctrl_z_typed_at > cancelled_ctrl_z) {
			r.ctrl_z_cancelled = true;
			ctrl_z_pending = false;
			pty.type("k");
			key_typed = true;
			waiting_for = "the end after a key";
			last_event = now;
		}
		if (now - last_event > event_timeout) {
			r.hung = std::string("no news in 5 s, waiting for ") + waiting_for;
			break;
		}
	}
	if (r.hung.empty())
		r.status = shell.status();
	pty.read_until("\x01", 20ms);
	r.prompts.back() += times_shown(pty.screen(), prompt_start) - seen;
	r.end_modes = pty.modes();
	r.unread = unread_bytes(pty);
	r.screen = pty.screen();
	return r;
}

// The calls a run made, in their order, as the preload counted them, with
// a "stop" line at each stop.
std::vector<std::string> calls_made(const std::string &count_file)
{
	std::vector<std::string> lines;
	std::istringstream in(contents(count_file));
	for (std::string line; std::getline(in, line);)
		lines.push_back(line);
	return lines;
}

// Where the n-th call of kind is in calls, counted from 1; calls.size()
// when there is none.
std::size_t index_of(const std::vector<std::string> &calls, const char *kind, std::size_t n)
{
	for (std::size_t i = 0; i < calls.size(); i++)
		if (calls[i] == kind && --n == 0)
			return i;
	return calls.size();
}

std::size_t how_many(const std::vector<std::string> &calls, const char *kind,
		     std::size_t until = static_cast<std::size_t>(-1))
{
	std::size_t n = 0;
	for (std::size_t i = 0; i < calls.size() && i < until; i++)
		if (calls[i] == kind)
			n++;
	return n;
}

// How many runs a moment may take to come by the course of the path
// without a signal.
constexpr int runs_for_a_moment = 3;

// The calls of a run before its moment: the n-th call of kind, or all of
// them where the run has none, as when the signals ended it.
std::vector<std::string> course_before(const std::vector<std::string> &calls, const char *kind,
				       std::size_t n)
{
	return {calls.begin(),
		calls.begin() + static_cast<std::ptrdiff_t>(index_of(calls, kind, n))};
}

// Whether a run came to its moment by the course of the path without a
// signal. A stop signal raised first, just before the call, may stop the
// program there, which adds a stop at the end.
bool same_course(const std::vector<std::string> &run, const std::vector<std::string> &plain,
		 bool may_end_in_a_stop)
{
	if (run == plain)
		return true;
	return may_end_in_a_stop && run.size() == plain.size() + 1 && run.back() == "stop" &&
	       std::equal(plain.begin(), plain.end(), run.begin());
}

// The moments that no program can fence, as docs/behaviour.md has it: a
// SIGSTOP, which no handler sees, between the wait's last look and the
// call that the look decided on. Once continued, the call is made as the
// look decided, before the wait can see that the shell set its own modes.
// Here that call is a prompt's write or a key's read: after the SIGSTOP
// the wait writes or reads before it looks at the modes again. A write
// made so is followed by a new prompt once the wait sees the shell's
// modes, so two prompts show after that fg, and a key typed for the first
// may be left. A read made so takes the key typed before the stop, and no
// new prompt comes. So is a SIGCONT between the wait's look for one and
// its raise of the stop it acts on, which throws the SIGCONT away. The
// run's own calls show whether a stop was such a moment; each one met is
// named in the test's output. The other moments
// the page names do not arise here: this shell's own modes are the ones
// the wait found, so an stty lost to a SIGSTOP before the change of modes
// shows nothing, and the job is never continued in the background.
const char *const unfenceable_write =
	"a SIGSTOP after the wait's last look at the modes and before its prompt's write: the "
	"write is made once continued, and then the wait sees the shell's modes and prompts anew";
const char *const unfenceable_continue =
	"a SIGCONT after the wait's look for one and before it raises the stop it acts on: "
	"the raised stop throws the SIGCONT away, and the job stops until fg";
const char *const continue_while_put_back =
	"a SIGCONT while the wait puts the terminal back for a stop: the wait cannot tell it from "
	"a "
	"SIGSTOP and fg there, which make a new prompt due, and prompts anew";
const char *const stop_before_the_stop =
	"a SIGSTOP while the Ctrl+Z's stop is still to come: the fg that continues the SIGSTOP "
	"comes after both stop signals, and its SIGCONT cancels the Ctrl+Z's, so one fg "
	"continues the job";
const char *const ctrl_z_met_the_shell =
	"the Ctrl+Z came while the raised stop had the job stopped, and the shell, whose modes "
	"echo it as ^Z, took it: the program never had it";
const char *const unfenceable_read =
	"a SIGSTOP after the wait's last look and before its read of a key typed before the "
	"stop: the read takes that key once continued, with no new prompt";

// For each stop in a run's calls, whether the wait then wrote or read
// before it looked at the modes: 'w' or 'r', else '-'.
std::string made_as_decided(const std::vector<std::string> &calls)
{
	std::string each;
	for (std::size_t i = 0; i < calls.size(); i++) {
		if (calls[i] != "stop")
			continue;
		char made = '-';
		for (std::size_t j = i + 1; j < calls.size() && calls[j] != "stop"; j++) {
			if (calls[j] == "modes-look")
				break;
			if (calls[j] == "prompt" || calls[j] == "read") {
				made = calls[j] == "prompt" ? 'w' : 'r';
				break;
			}
		}
		each += made;
	}
	return each;
}

// What one moment is, seen in the calls of the path without a signal.
struct Place {
	std::size_t stops_before = 0; // the path's own stops before it
	// It lies between a SIGTSTP that came in the sleep and the stop that
	// follows, where a SIGCONT cancels the stop.
	bool between_a_stop_signal_and_its_stop = false;
	// It is just after the wait's look for a SIGCONT, the first sigpending
	// after that sleep, and before the wait raises the stop.
	bool just_after_the_look_for_a_sigcont = false;
	// It is later, while the wait puts the terminal back for that stop.
	bool while_the_terminal_is_put_back = false;
};

Place place_of(const std::vector<std::string> &calls, const char *kind, std::size_t n, bool before)
{
	Place p;
	std::size_t at = index_of(calls, kind, n);
	p.stops_before = how_many(calls, "stop", at);
	std::size_t stop = index_of(calls, "stop", p.stops_before + 1);
	if (stop < calls.size()) {
		std::size_t sleep = stop;
		while (sleep > 0 && calls[sleep] != "sleep")
			sleep--;
		p.between_a_stop_signal_and_its_stop =
			calls[sleep] == "sleep" && (before ? at > sleep : at >= sleep) && at < stop;
		std::size_t look =
			index_of(calls, "pending", how_many(calls, "pending", sleep) + 1);
		p.just_after_the_look_for_a_sigcont =
			p.between_a_stop_signal_and_its_stop && at == look && !before;
		p.while_the_terminal_is_put_back =
			p.between_a_stop_signal_and_its_stop && at > look;
	}
	return p;
}

// What went wrong in a run, for the effect the signals are to have; none
// for a run without a signal. own_stops is how many stops the path makes
// itself.
std::vector<std::string> what_went_wrong(const Outcome &r, const std::optional<Signals> &signals,
					 Path path, std::size_t own_stops, const Place &place,
					 const std::vector<std::string> &calls,
					 std::vector<std::string> *notes)
{
	std::vector<std::string> wrong;
	Effect effect = signals ? signals->effect : Effect::changes_nothing;
	bool by_sigstop = signals && signals->raised.size() == 1 && signals->raised[0] == SIGSTOP;
	std::string as_decided = by_sigstop ? made_as_decided(calls) : "";
	if (!r.hung.empty())
		wrong.push_back("hung: " + r.hung);
	if (path == Path::background_then_fg && !r.stopped_in_the_background)
		wrong.push_back("did not stop in the background within 3 s");
	int expected_status =
		effect == Effect::ends ? shell_exit::killed_by(signals->raised[0]) : 0;
	int status = r.status; // macOS's status macros take no constant
	if (r.hung.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == expected_status)) {
		std::ostringstream s;
		s << "the shell's status ";
		if (WIFEXITED(status))
			s << "exit " << WEXITSTATUS(status);
		else
			s << "wait status " << status;
		s << ", not exit " << expected_status;
		wrong.push_back(s.str());
	}
	std::size_t stops = r.stops.size();
	switch (effect) {
	case Effect::stops: {
		std::size_t least = place.stops_before == own_stops ? own_stops + 1 : 1;
		bool one_stop_for_two =
			stops < least && path == Path::ctrl_z_then_fg && stops == own_stops;
		if (one_stop_for_two && by_sigstop) {
			if (notes != nullptr)
				notes->push_back(stop_before_the_stop);
		} else if (one_stop_for_two && r.screen.find("^Z") != std::string::npos) {
			if (notes != nullptr)
				notes->push_back(ctrl_z_met_the_shell);
		} else if (stops < least) {
			wrong.push_back(std::to_string(stops) + " stops, not at least " +
					std::to_string(least));
		}
		break;
	}
	case Effect::continues:
		if (place.just_after_the_look_for_a_sigcont && path == Path::ctrl_z_then_fg &&
		    stops != 0) {
			if (notes != nullptr)
				notes->push_back(unfenceable_continue);
		} else if (place.between_a_stop_signal_and_its_stop &&
			   path == Path::ctrl_z_then_fg && stops != 0)
			wrong.push_back(
				"stopped, although a SIGCONT came after the Ctrl+Z's SIGTSTP "
				"and before the stop");
		else if (stops > own_stops)
			wrong.push_back(std::to_string(stops) +
					" stops, more than the path's own " +
					std::to_string(own_stops));
		break;
	case Effect::ends:
		if (stops > own_stops)
			wrong.push_back(std::to_string(stops) +
					" stops, more than the path's own " +
					std::to_string(own_stops));
		break;
	case Effect::changes_nothing:
		if (stops != own_stops)
			wrong.push_back(std::to_string(stops) + " stops, not the path's own " +
					std::to_string(own_stops));
		break;
	}
	for (std::size_t i = 0; i < r.stops.size(); i++) {
		const struct termios &found = r.stops[i].modes;
		if (!same_modes(found, r.before) &&
		    !(by_sigstop && same_modes(found, single_key(r.before))))
			wrong.push_back(
				"at stop " + std::to_string(i + 1) + ", modes that are not " +
				(by_sigstop ? "the found ones nor the wait's" : "the found ones"));
	}
	if (!same_modes(r.end_modes, r.before))
		wrong.push_back("the modes at the end are not the shell's");
	// Whether the segment after stop i follows an unfenceable write or read.
	auto after = [&](std::size_t segment, char made) {
		return segment > 0 && segment - 1 < as_decided.size() &&
		       as_decided[segment - 1] == made;
	};
	bool key_may_be_left = false;
	for (std::size_t i = 0; i < r.prompts.size(); i++) {
		if (r.prompts[i] == 2 && after(i, 'w')) {
			key_may_be_left = true;
			if (notes != nullptr)
				notes->push_back(std::string("2 prompts after fg ") +
						 std::to_string(i) + ": " + unfenceable_write);
		} else if (i == 0 && r.prompts[i] == 2 && effect == Effect::continues &&
			   place.while_the_terminal_is_put_back) {
			if (notes != nullptr)
				notes->push_back(continue_while_put_back);
		} else if (r.prompts[i] > 1) {
			wrong.push_back(std::to_string(r.prompts[i]) + " prompts " +
					(i == 0 ? "before the first stop"
						: "after fg " + std::to_string(i)));
		}
	}
	// A new prompt after each stop that came before the wait took a key.
	bool prompt_due = r.key_taken.empty() || !r.key_taken.back();
	if (r.hung.empty() && effect != Effect::ends && prompt_due && r.prompts.back() == 0) {
		if (after(r.prompts.size() - 1, 'r')) {
			if (notes != nullptr)
				notes->push_back(std::string("no new prompt after the last fg: ") +
						 unfenceable_read);
		} else {
			wrong.push_back(r.stops.empty() ? "ended with no prompt"
							: "ended after fg with no new prompt");
		}
	}
	// A key may also come after the end.
	int most_unread = effect == Effect::ends || key_may_be_left ? 1 : 0;
	if (r.unread > most_unread)
		wrong.push_back(std::to_string(r.unread) + " bytes left unread");
	return wrong;
}

std::string joined(const std::vector<std::string> &parts)
{
	std::string all;
	for (const std::string &p : parts)
		all += (all.empty() ? "" : "; ") + p;
	return all;
}

class EveryMoment : public Terminal, public testing::WithParamInterface<SweptMoment> {
      protected:
	// A file of the test's own for the preload to count the calls in.
	std::string count_file()
	{
		if (count_file_.empty()) {
			char path[] = "/tmp/times-table-calls-XXXXXX";
			int fd = mkstemp(path);
			if (fd >= 0)
				close(fd);
			count_file_ = path;
		}
		return count_file_;
	}
	void TearDown() override
	{
		if (!count_file_.empty())
			unlink(count_file_.c_str());
		Terminal::TearDown();
	}

      private:
	std::string count_file_;
};

// The file PRELOAD_FIRED names in env.
std::string fired_file(const std::vector<std::string> &env)
{
	for (const std::string &var : env)
		if (var.rfind("PRELOAD_FIRED=", 0) == 0)
			return var.substr(14);
	return "";
}

TEST_P(EveryMoment, EndsStopsOrWaitsOnAsTheSignalWould)
{
	if (raise_setting[0] == '\0')
		GTEST_SKIP() << "no library can be preloaded into the program here";
	const SweptMoment &m = GetParam();
	std::size_t own_stops = m.path == Path::key ? 0 : 1;
	std::string counted = "COUNT_CALLS=" + count_file();
	// Goes through the path with the settings, and gives the calls made.
	auto go = [&](const std::vector<std::string> &env, bool ctrl_z_may_be_cancelled,
		      Outcome *r) {
		truncate(count_file().c_str(), 0);
		*r = go_through(m.path, env, ctrl_z_may_be_cancelled, count_file());
		return calls_made(count_file());
	};

	// The path without a signal: how many calls of the kind it makes, and
	// where its own stops come among them.
	Outcome plain;
	std::vector<std::string> plain_calls =
		go(preloaded(raise_setting, {counted}), false, &plain);
	std::vector<std::string> wrong =
		what_went_wrong(plain, std::nullopt, m.path, own_stops, {}, plain_calls, nullptr);
	if (!wrong.empty())
		FAIL() << "without a signal, the path itself goes wrong: " << joined(wrong)
		       << "\nscreen: " << printable(plain.screen);
	std::size_t count = how_many(plain_calls, m.call.kind);
	if (count == 0)
		GTEST_SKIP() << "this path makes no " << m.call.kind << " call";

	std::string signals;
	for (int sig : m.signals.raised)
		signals += (signals.empty() ? "" : ",") + std::to_string(sig);
	for (std::size_t n = 1; n <= count; n++) {
		std::string moment = std::string(m.call.kind) + "#" + std::to_string(n) +
				     (m.before ? ":before:" : ":after:") + signals;
		std::vector<std::string> env =
			preloaded(raise_setting, {"RAISE_AT=" + moment, counted});
		// What a run must show is drawn from where the moment lies in the
		// path without a signal: among its own stops, its sleeps and its
		// looks. The course there may depend on timing, as under an
		// emulator, where a Ctrl+Z comes some calls later. A run whose
		// calls before the moment are not those of the path without a
		// signal is not that moment, and is made again.
		const std::vector<std::string> plain_course =
			course_before(plain_calls, m.call.kind, n);
		bool may_end_in_a_stop = m.before && (m.signals.raised[0] == SIGTSTP ||
						      m.signals.raised[0] == SIGSTOP);
		Outcome r;
		std::vector<std::string> calls;
		bool fired = false, on_course = false;
		for (int attempt = 0; attempt < runs_for_a_moment && !on_course; attempt++) {
			truncate(fired_file(env).c_str(), 0);
			calls = go(env, m.signals.effect == Effect::continues, &r);
			fired = !contents(fired_file(env)).empty();
			on_course = fired && same_course(course_before(calls, m.call.kind, n),
							 plain_course, may_end_in_a_stop);
		}
		if (!fired) {
			// The number of calls may depend on timing; the path may make
			// fewer of them now.
			Outcome again;
			std::size_t now =
				how_many(go(preloaded(raise_setting, {counted}), false, &again),
					 m.call.kind);
			if (now < n) {
				std::printf("%s: the path made %zu %s calls this time, no more\n",
					    moment.c_str(), now, m.call.kind);
				break;
			}
			ADD_FAILURE() << moment << ": the signals never came";
			continue;
		}
		if (!on_course) {
			// Natively, the path keeps its course; a run that leaves it
			// there is a fault of its own.
			std::string note = moment + ": in " + std::to_string(runs_for_a_moment) +
					   " runs, none came to it by the calls of the path "
					   "without a signal";
			if (program_under_an_emulator)
				std::printf("%s\n", note.c_str());
			else
				ADD_FAILURE() << note;
			continue;
		}
		std::vector<std::string> notes;
		wrong = what_went_wrong(r, m.signals, m.path, own_stops,
					place_of(plain_calls, m.call.kind, n, m.before), calls,
					&notes);
		for (const std::string &note : notes)
			std::printf("%s: known exception, %s\n", moment.c_str(), note.c_str());
		if (r.ctrl_z_cancelled)
			std::printf("%s: the SIGCONT cancelled the Ctrl+Z\n", moment.c_str());
		if (!wrong.empty())
			ADD_FAILURE() << "at " << moment << ": " << joined(wrong)
				      << "\nscreen: " << printable(r.screen);
	}
}

INSTANTIATE_TEST_SUITE_P(, EveryMoment, testing::ValuesIn(swept_moments()), CaseName());

} // namespace
