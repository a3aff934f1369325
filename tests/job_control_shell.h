// A shell, cut down to what job control needs: the program runs as a
// job in its own process group on the shell's terminal, the shell tells the
// test what becomes of the job, and it ends with the job's status.

#ifndef TIMES_TABLE_TESTS_JOB_CONTROL_SHELL_H
#define TIMES_TABLE_TESTS_JOB_CONTROL_SHELL_H

#include <chrono>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>
#include <termios.h>

// What the shell does with its job.
enum class Job {
	// Runs it in the foreground. Each time it stops, takes the terminal
	// back, tells the test, and on the order fg continues it in the
	// foreground, as a shell's fg does.
	stops_in_the_foreground,
	// Runs it in the foreground and, on the order send_stops, sends it stop
	// signals as fast as it can for a second, continuing each stop; tells
	// the test once the job has been running for a while.
	burst_of_stops,
	// Runs it in the foreground and, on the order send_stops, sends it
	// pairs of SIGTSTP and SIGCONT, the SIGCONT 0 to 200 microseconds after
	// the SIGTSTP. After each pair it notes whether the job stays stopped,
	// and continues it then. Tells the test how many pairs of how many
	// left it stopped.
	stop_and_continue_pairs,
	// Starts it in the background with SIGTTOU ignored, tells the test, and
	// on the order fg makes it the foreground job. As a shell's fg does, it
	// continues the job only where it has stopped, and sends no SIGCONT to
	// a job that is running.
	background_then_fg,
	background_then_fg_sigttou_default, // the same, SIGTTOU at its default
	// Runs it in the foreground until it stops, takes the terminal back in
	// its own modes, continues the job in the background, then runs another
	// program there that sets modes of its own; tells the test.
	stopped_then_bg,
	stopped_then_bg_under_another_wait, // the same, the other's modes as the wait's
	// Runs it in the foreground until it stops, takes the terminal back, and
	// another program there sets modes of its own while the job is stopped;
	// tells the test, and on the order bg continues the job in the
	// background and tells the test again.
	stopped_under_another_then_bg,
	stopped_under_another_wait_then_bg, // the same, the other's modes as the wait's
	// The same as stopped_under_another_wait_then_bg; then on the order fg
	// makes the job the foreground job and continues it, and from there on
	// does as for stops_in_the_foreground.
	stopped_under_another_wait_then_bg_then_fg,
	// Runs it in the foreground, and ends with job_stopped if it ever stops.
	foreground,
	// As stops_in_the_foreground, but at each stop it sets its own modes
	// again, as bash does.
	stops_in_the_foreground_setting_its_modes,
	// Runs it in the foreground until it stops, and takes the terminal back
	// in the modes the job left, as dash and busybox ash do; tells the test.
	// On the order bg it continues the job in the background, tells the
	// test, and waits for fg. On fg it makes the job the foreground job,
	// and continues it unless it knows it to be running.
	stopped_leaving_its_modes,
	// Starts it in the background, as ( times-table ) & does, and tells the
	// test. Each time the job stops, takes the terminal back, tells the
	// test, and on the order fg continues it in the foreground.
	background_until_it_stops,
	// The same for a job of two processes, ( times-table; echo after ) &:
	// a subshell runs the program, waits for it, then writes "after".
	subshell_in_the_background_until_it_stops,
	// Runs it in the foreground. Each time it stops, takes the terminal
	// back, notes the modes it finds and the input not yet read, and sets
	// the modes it had at its start, as bash does; tells the test, and on
	// the order fg gives the job the terminal and continues it.
	stops_under_a_shell_that_sets_its_modes,
	// Starts it in the background, SIGTTOU at its default, and waits up to
	// 3 seconds for it to stop. Once it stops, does as the mode above; when
	// it does not, tells the test so, and on the order fg makes it the
	// foreground job without continuing it. From then on, as the mode above.
	background_under_a_shell_that_sets_its_modes,
	// Runs it in the foreground until it stops, takes the terminal back,
	// ends the job, and ends with stopped_by and the stop's signal.
	foreground_until_stopped,
};

// What the shell tells the test, a byte each.
enum class News : char {
	none = '\0',             // nothing came in time, or the shell has ended
	stopped = 's',           // the job stopped, and the shell has the terminal
	in_the_background = 'b', // the job runs in the background
	running = 'r',           // the job has run for a while since its last stop
};
void PrintTo(News news, std::ostream *os);

// What the shell found on its terminal as its job stopped, in the modes
// where it sets its own.
struct AtTheStop {
	struct termios modes;
	int unread; // bytes of input not read yet, a line begun or not
};

// What the test tells the shell to do next, a byte each.
enum class Order : char {
	fg = 'f',         // the job to the foreground, continued if it is stopped
	send_stops = 's', // the burst of stops to begin
	bg = 'b',         // the stopped job continued in the background
};

// How the shell ends: as the job does when it exits, with 128 and the
// signal's number when a signal ends it, as shells report it; else with
// one of its own codes.
namespace shell_exit {
inline constexpr int job_stopped = 200;      // the job stopped where it was to run on
inline constexpr int job_did_not_stop = 201; // the job ended where it was to stop
inline constexpr int no_order = 202;         // the test closed its side, or another order came
constexpr int killed_by(int sig)
{
	return 128 + sig;
}
// The job stopped by sig, where the shell was to tell which signal it was.
constexpr int stopped_by(int sig)
{
	return 210 + sig;
}
} // namespace shell_exit

// The modes another program sets on the shell's terminal: as less does, or
// the same as the wait's, as another wait's are.
struct termios another_programs_modes(struct termios shell, bool as_the_waits);

// The test's side of a job-control shell that it starts on its terminal.
class Shell {
      public:
	// The job is the program with the test's settings in env, started with
	// the signals in ignored ignored. The shell makes the terminal whose
	// descriptor is slave its controlling terminal, in a session of its own.
	// The job's standard error is that terminal too, or errors_to where it
	// is given; so is its standard input, or keys_from where it is given.
	Shell(int slave, Job how, const std::vector<std::string> &env = {},
	      const std::vector<int> &ignored = {}, int errors_to = -1, int keys_from = -1);
	Shell(const Shell &) = delete;
	Shell &operator=(const Shell &) = delete;
	~Shell();

	pid_t job() const { return job_; }
	// What the shell tells next, waiting for it up to 10 seconds.
	News news() const;
	// Whether the shell has told something that the test has not read yet.
	bool has_news() const;
	// How many of the pairs of stop_and_continue_pairs left the job
	// stopped, and how many were sent; -1 for both, and the test failed,
	// when the shell does not say.
	std::pair<int, int> pairs_left_stopped() const;
	// What the shell found at the stop it has just told of, in the modes
	// where it sets its own; zeroed, and the test failed, when none comes.
	AtTheStop found_at_the_stop() const;
	void order(Order o) const;
	// The shell's wait status once it has ended; -1, and the test failed,
	// when it is still running after 30 seconds.
	int status();

      private:
	void end();

	pid_t pid_ = -1;
	pid_t job_ = -1;
	int news_ = -1;   // what the shell tells the test
	int orders_ = -1; // what the test tells the shell
};

#endif
