#ifndef TIMES_TABLE_TESTS_TERMINAL_FIXTURE_H
#define TIMES_TABLE_TESTS_TERMINAL_FIXTURE_H

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "child.h"
#include "files.h"
#include "pty.h"
#include "target.h"

// A test whose program runs on a new pseudo-terminal, its controlling
// terminal. The modes the terminal starts in are noted, so that the test can
// tell whether they were left as they were.
class Terminal : public testing::Test {
      protected:
	// All three standard streams on the terminal; a test changes what it needs.
	Options options() const
	{
		Options o;
		o.pty_slave = pty.slave();
		o.in = o.out = o.err = {Stream::terminal};
		return o;
	}
	// Starts the program with o, its standard output to /dev/null, and reads
	// the terminal until the prompt shows. Nothing, and the test failed, when
	// no prompt comes; the program is then ended.
	std::unique_ptr<Child> waiting(const Options &o) { return waiting(o, pty); }
	// The same on a terminal of the test's own, which o names.
	static std::unique_ptr<Child> waiting(Options o, Pty &on)
	{
		o.out = {Stream::null};
		auto child = std::make_unique<Child>(o);
		if (!on.read_until(prompt_start)) {
			ADD_FAILURE() << "no prompt: " << on.screen();
			child.reset();
		}
		return child;
	}
	bool modes_as_before() const { return same_modes(before, pty.modes()); }
	// The terminal opened again, an open file description of its own.
	int reopened(int flags) const
	{
		return open(ttyname(pty.slave()), O_RDWR | O_NOCTTY | flags);
	}

	// Sends sig to the child, by typing keys where they are given, else by
	// kill; then whether the child ends by that signal within the time, the
	// terminal's modes put back.
	testing::AssertionResult ends_by(Child &child, int sig, const std::string &typed,
					 std::chrono::milliseconds within)
	{
		if (typed.empty())
			kill(child.pid(), sig);
		else
			pty.type(typed);
		auto status = child.wait_for(within);
		if (!status)
			return testing::AssertionFailure()
			       << "still running " << within.count() << " ms after signal " << sig;
		if (!WIFSIGNALED(*status) || WTERMSIG(*status) != sig)
			return testing::AssertionFailure()
			       << "wait status " << *status << ", not the end by signal " << sig;
		if (!modes_as_before())
			return testing::AssertionFailure()
			       << "the terminal's modes were not put back";
		return testing::AssertionSuccess();
	}

	// The settings that preload library, raise_setting or fault_setting,
	// into the program with the library's own settings. The library notes
	// in a file of the test's own when it fires, and the test fails at its
	// end when it never did: an outcome that is the same without the signal
	// or the fault would show nothing.
	std::vector<std::string> preloaded(const char *library, std::vector<std::string> settings)
	{
		if (fired_.empty()) {
			char path[] = "/tmp/times-table-fired-XXXXXX";
			int fd = mkstemp(path);
			if (fd < 0) {
				ADD_FAILURE() << "mkstemp: " << std::strerror(errno);
			} else {
				close(fd);
			}
			fired_ = path;
		}
		settings.insert(settings.begin(), {library, "PRELOAD_FIRED=" + fired_});
		return settings;
	}
	// Whether the preloaded library has fired, as its note says.
	testing::AssertionResult preload_fired() const
	{
		std::string note = contents(fired_);
		if (note.empty())
			return testing::AssertionFailure() << "the preloaded library never fired";
		return testing::AssertionSuccess() << "fired at " << note;
	}
	void TearDown() override
	{
		if (fired_.empty())
			return;
		if (!IsSkipped()) {
			EXPECT_TRUE(preload_fired());
		}
		unlink(fired_.c_str());
	}

	Pty pty;
	const struct termios before = pty.modes();

      private:
	std::string fired_; // the file the preloaded library notes its firing in
};

// Types Ctrl+S on the terminal, and waits until it has stopped its output:
// the terminal takes Ctrl+S in a moment, and until then a write goes
// through.
inline testing::AssertionResult output_held_by_ctrl_s(Pty &terminal)
{
	terminal.type("\x13");
	int probe = open(ttyname(terminal.slave()), O_WRONLY | O_NOCTTY | O_NONBLOCK);
	if (probe < 0)
		return testing::AssertionFailure() << "open: " << std::strerror(errno);
	bool stopped = false;
	for (int i = 0; i < 1000 && !stopped; i++) {
		stopped = write(probe, ".", 1) < 0 && errno == EAGAIN;
		if (!stopped)
			std::this_thread::sleep_for(5ms);
	}
	close(probe);
	if (!stopped)
		return testing::AssertionFailure() << "Ctrl+S did not stop the terminal's output";
	return testing::AssertionSuccess();
}

#endif
