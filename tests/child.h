// Running the program as a child process and looking at what it leaves.

#ifndef TIMES_TABLE_TESTS_CHILD_H
#define TIMES_TABLE_TESTS_CHILD_H

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

// What a child's standard stream is to be: one of the fixed choices, the
// pseudo-terminal the child is given, or an open descriptor of the test's.
struct Stream {
	enum Kind { capture, closed, null, terminal, fd } kind = capture;
	int descriptor = -1;

	static Stream of(int d) { return {fd, d}; }
};

struct Options {
	std::vector<std::string> command; // in place of the program, when set
	std::vector<std::string> args;
	std::vector<std::string> env; // NAME=value, set on top of the test's own
	Stream in = {Stream::null};
	Stream out;
	Stream err;
	std::vector<int> ignored; // signals the child is started to ignore
	std::vector<int> blocked; // signals the child is started with blocked
	// When set, the child gets this pseudo-terminal's slave as its controlling
	// terminal, and each stream of kind terminal is that slave.
	int pty_slave = -1;
};

// The exact table, as the program writes it on this platform.
std::string expected_table();

// A running child. Its captured output is read once it has ended.
class Child {
      public:
	explicit Child(const Options &options);
	Child(const Child &) = delete;
	Child &operator=(const Child &) = delete;
	~Child();

	pid_t pid() const { return pid_; }
	// The processor time the child has used so far, user and system, where
	// the system tells it of a running process.
	std::optional<std::chrono::milliseconds> cpu_time() const;
	// Whether the child stops within the timeout.
	bool stops_within(std::chrono::milliseconds timeout);

	// The wait status once the child has ended, or nothing if it is still
	// running after the timeout.
	std::optional<int> wait_for(std::chrono::milliseconds timeout);
	// Waits for the end (failing the test and killing the child if it takes
	// too long) and returns the wait status.
	int wait();

	std::string out() const;
	std::string err() const;

      private:
	// The wait status of the child's next change of state that flags ask
	// waitpid for, or its end, within the timeout.
	std::optional<int> await(std::chrono::milliseconds timeout, int flags);

	pid_t pid_ = -1;
	int out_ = -1;
	int err_ = -1;
	std::optional<int> status_;
};

// Runs the program to its end and hands back all a user sees of it.
struct Result {
	int status;
	std::string out;
	std::string err;
};
Result run(const Options &options);

// Whether the child goes on waiting for the whole time, and idly: where the
// system tells a running process's processor time, it uses under 30 ms of
// it meanwhile.
testing::AssertionResult waits_idly(Child &child, std::chrono::milliseconds time);
// Whether the process pid, a child or not, stays idle for the time: where
// the system tells, it uses under 30 ms of processor time meanwhile.
testing::AssertionResult idles(pid_t pid, std::chrono::milliseconds time);

#endif
