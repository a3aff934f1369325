// Every moment of the wait, swept: on each of its paths, each signal that
// matters comes just before and just after each call of each kind the
// preload wraps, at every count of that call the path makes. The program
// runs as a job under a job-control shell that sets its own modes at each
// stop, as bash does, so that stops are real.

#include <chrono>
#include <csignal>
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

// The moments that no program can fence, as docs/behaviour.md has it: a
// SIGSTOP, which no handler sees, after the wait's last look at the modes
// and before its prompt's write. Once continued, the write is made as the
// look decided; only then can the wait see that the shell set its own
// modes, and it prompts anew. So two prompts show after that fg. The other
// moments the page names do not arise here: this shell's own modes are the
// ones the wait found, so an stty lost to a SIGSTOP before the change of
// modes shows nothing, and the job is never continued in the background.
struct Unfenceable {
	int signal;
	const char *kind;
	bool before;
};

const Unfenceable unfenceable[] = {
	{SIGSTOP, "modes-look", false}, {SIGSTOP, "flush", true},   {SIGSTOP, "flush", false},
	{SIGSTOP, "prompt", true},      {SIGSTOP, "prompt", false},
};

const char *const unfenceable_reason =
	"a SIGSTOP after the last look at the modes and before the prompt's write: the write is "
	"made once continued, then the wait finds the shell's modes and prompts anew";

bool is_unfenceable(const SweptMoment &m)
{
	for (const Unfenceable &u : unfenceable)
		if (m.signals.raised.size() == 1 && m.signals.raised[0] == u.signal &&
		    std::strcmp(m.call.kind, u.kind) == 0 && m.before == u.before)
			return true;
	return false;
}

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
constexpr auto cancelled_ctrl_z = 1s;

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
		    path == Path::background_then_fg ? Job::background_until_it_stops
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

struct Position {
	std::size_t count = 0;  // how many calls of the kind the path makes
	std::vector<int> stops; // for each, how many of the path's own stops came before it
};

Position position_of(const std::vector<std::string> &calls, const char *kind)
{
	Position p;
	int stops = 0;
	for (const std::string &call : calls) {
		if (call == "stop")
			stops++;
		else if (call == kind) {
			p.count++;
			p.stops.push_back(stops);
		}
	}
	return p;
}

// What went wrong in a run, for the effect the signals are to have; none
// for a run without a signal. own_stops is how many stops the path makes
// itself, stops_before how many of them came before the signals.
std::vector<std::string> what_went_wrong(const Outcome &r, const std::optional<Signals> &signals,
					 Path path, std::size_t own_stops, int stops_before,
					 bool unfenceable_moment, std::vector<std::string> *notes)
{
	std::vector<std::string> wrong;
	Effect effect = signals ? signals->effect : Effect::changes_nothing;
	bool by_sigstop = signals && signals->raised.size() == 1 && signals->raised[0] == SIGSTOP;
	if (!r.hung.empty())
		wrong.push_back("hung: " + r.hung);
	if (path == Path::background_then_fg && !r.stopped_in_the_background)
		wrong.push_back("did not stop in the background within 3 s");
	int expected_status =
		effect == Effect::ends ? shell_exit::killed_by(signals->raised[0]) : 0;
	if (r.hung.empty() && !(WIFEXITED(r.status) && WEXITSTATUS(r.status) == expected_status)) {
		std::ostringstream s;
		s << "the shell's status ";
		if (WIFEXITED(r.status))
			s << "exit " << WEXITSTATUS(r.status);
		else
			s << "wait status " << r.status;
		s << ", not exit " << expected_status;
		wrong.push_back(s.str());
	}
	std::size_t stops = r.stops.size();
	switch (effect) {
	case Effect::stops: {
		std::size_t least =
			static_cast<std::size_t>(stops_before) == own_stops ? own_stops + 1 : 1;
		if (stops < least)
			wrong.push_back(std::to_string(stops) + " stops, not at least " +
					std::to_string(least));
		break;
	}
	case Effect::continues:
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
	for (std::size_t i = 0; i < r.prompts.size(); i++) {
		std::size_t most = unfenceable_moment ? 2 : 1;
		if (r.prompts[i] > most)
			wrong.push_back(std::to_string(r.prompts[i]) + " prompts " +
					(i == 0 ? "before the first stop"
						: "after fg " + std::to_string(i)));
		else if (r.prompts[i] == 2 && notes != nullptr)
			notes->push_back(std::string("2 prompts after fg: ") + unfenceable_reason);
	}
	// A new prompt after each stop that came before the wait took a key.
	bool prompt_due = r.key_taken.empty() || !r.key_taken.back();
	if (r.hung.empty() && effect != Effect::ends && prompt_due && r.prompts.back() == 0)
		wrong.push_back(r.stops.empty() ? "ended with no prompt"
						: "ended after fg with no new prompt");
	int most_unread = effect == Effect::ends ? 1 : 0; // a key may come after the end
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

std::size_t own_stops_of(Path path)
{
	return path == Path::key ? 0 : 1;
}

TEST_P(EveryMoment, EndsStopsOrWaitsOnAsTheSignalWould)
{
	if (raise_setting[0] == '\0')
		GTEST_SKIP() << "no library can be preloaded into the program here";
	const SweptMoment &m = GetParam();
	std::size_t own_stops = own_stops_of(m.path);

	// The path without a signal: how many calls of the kind it makes, and
	// where its own stops come among them.
	auto count = [&](Outcome *run) {
		truncate(count_file().c_str(), 0);
		*run = go_through(m.path, preloaded(raise_setting, {"COUNT_CALLS=" + count_file()}),
				  false, count_file());
		return position_of(calls_made(count_file()), m.call.kind);
	};
	Outcome plain;
	Position calls = count(&plain);
	std::vector<std::string> wrong =
		what_went_wrong(plain, std::nullopt, m.path, own_stops, 0, false, nullptr);
	if (!wrong.empty())
		FAIL() << "without a signal, the path itself goes wrong: " << joined(wrong)
		       << "\nscreen: " << printable(plain.screen);
	if (calls.count == 0)
		GTEST_SKIP() << "this path makes no " << m.call.kind << " call";

	std::string signals;
	for (int sig : m.signals.raised)
		signals += (signals.empty() ? "" : ",") + std::to_string(sig);
	bool ctrl_z_may_be_cancelled = m.signals.effect == Effect::continues;
	for (std::size_t n = 1; n <= calls.count; n++) {
		std::string moment = std::string(m.call.kind) + "#" + std::to_string(n) +
				     (m.before ? ":before:" : ":after:") + signals;
		std::vector<std::string> env = preloaded(raise_setting, {"RAISE_AT=" + moment});
		Outcome r;
		bool fired = false;
		for (int attempt = 0; attempt < 2 && !fired; attempt++) {
			truncate(fired_file(env).c_str(), 0);
			r = go_through(m.path, env, ctrl_z_may_be_cancelled);
			fired = !contents(fired_file(env)).empty();
		}
		if (!fired) {
			// The number of calls may depend on timing; the path may make
			// fewer of them now.
			Outcome again;
			Position now = count(&again);
			if (now.count < n) {
				std::printf("%s: the path made %zu %s calls this time, no more\n",
					    moment.c_str(), now.count, m.call.kind);
				break;
			}
			ADD_FAILURE() << moment << ": the signals never came";
			continue;
		}
		std::vector<std::string> notes;
		wrong = what_went_wrong(r, m.signals, m.path, own_stops, calls.stops[n - 1],
					is_unfenceable(m), &notes);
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
