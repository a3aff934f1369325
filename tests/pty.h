// A pseudo-terminal for the program to run on, and what a test needs to
// hand it over.

#ifndef TIMES_TABLE_TESTS_PTY_H
#define TIMES_TABLE_TESTS_PTY_H

#include <chrono>
#include <string>

#include <sys/types.h>
#include <termios.h>

using namespace std::chrono_literals;

// A pseudo-terminal in the modes a new one has; the test side is the master.
class Pty {
      public:
	Pty();
	Pty(const Pty &) = delete;
	Pty &operator=(const Pty &) = delete;
	~Pty();

	int master() const { return master_; }
	int slave() const { return slave_; }

	// Reads what the terminal shows until it holds text, or the timeout
	// passes; true when it came.
	bool read_until(const std::string &text, std::chrono::milliseconds timeout = 10s);
	// All the terminal has shown so far.
	const std::string &screen() const { return screen_; }
	void type(const std::string &keys) const;
	// Closes the master side, as when the terminal's window is closed.
	void hang_up();

	struct termios modes() const;
	// How many bytes of input wait unread on the terminal.
	int unread_input() const;

      private:
	int master_ = -1;
	int slave_ = -1;
	std::string screen_;
};

bool same_modes(const struct termios &a, const struct termios &b);

// In a new session of its own, makes the terminal whose descriptor is
// slave the calling process's controlling terminal.
void take_as_controlling_terminal(int slave);

// Another session, whose controlling terminal is the one whose descriptor
// is slave: a process leads it until the object goes. It hands over that
// terminal opened there as /dev/tty, which opens the controlling terminal
// of whoever opens it.
class AnotherSession {
      public:
	explicit AnotherSession(int slave);
	AnotherSession(const AnotherSession &) = delete;
	AnotherSession &operator=(const AnotherSession &) = delete;
	~AnotherSession();

	int dev_tty() const { return dev_tty_; }

      private:
	pid_t leader_ = -1;
	int hold_ = -1; // the leader runs until this closes
	int dev_tty_ = -1;
};

#endif
