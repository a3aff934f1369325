// What the program inherits from whoever starts it, and what the wait
// makes of it: standard streams closed or elsewhere, signals blocked, a
// terminal that it may not open again by its name, or one that is no one's
// controlling terminal.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "case_name.h"
#include "child.h"
#include "copy_for_anyone.h"
#include "files.h"
#include "process.h"
#include "program.h"
#include "pty.h"
#include "target.h"
#include "terminal_fixture.h"

namespace {

// Whether the terminal is in single-key mode within the time: the wait has
// begun, with a prompt or without one.
bool in_single_key_mode_within(const Pty &pty, std::chrono::milliseconds timeout)
{
	auto end = std::chrono::steady_clock::now() + timeout;
	while ((pty.modes().c_lflag & ICANON) != 0) {
		if (std::chrono::steady_clock::now() >= end)
			return false;
		std::this_thread::sleep_for(5ms);
	}
	return true;
}

// How many times the screen shows text.
int times_shown(const std::string &screen, const std::string &text)
{
	int n = 0;
	for (auto at = screen.find(text); at != std::string::npos;
	     at = screen.find(text, at + text.size()))
		n++;
	return n;
}

// Where a standard stream of the program goes.
enum class Where {
	terminal,       // the terminal the keys come from
	closed,         // nowhere: closed, as by 2>&-
	null,           // /dev/null
	full,           // /dev/full, where every write fails
	other_terminal, // a terminal of its own
};

// Standard output or standard error closed or elsewhere. The wait still
// waits without spinning, and one key ends it. The prompt goes where
// standard error goes, and nowhere when that cannot take it.
struct Streams {
	const char *name;
	Where out;
	Where err;
	friend void PrintTo(const Streams &c, std::ostream *os) { *os << c.name; }
};

class StreamsElsewhere : public Terminal, public testing::WithParamInterface<Streams> {};

TEST_P(StreamsElsewhere, LeaveTheWaitToOneKeyWithoutSpinning)
{
	const Streams &c = GetParam();
	Pty other;
	const struct termios other_before = other.modes();
	int full = -1;
	if (c.err == Where::full && (full = open_full_device()) < 0)
		GTEST_SKIP() << "no /dev/full here";
	Options o = options();
	o.out = c.out == Where::closed ? Stream{Stream::closed} : Stream{Stream::null};
	switch (c.err) {
	case Where::terminal:
		break;
	case Where::closed:
		o.err = {Stream::closed};
		break;
	case Where::null:
		o.err = {Stream::null};
		break;
	case Where::full:
		o.err = Stream::of(full);
		break;
	case Where::other_terminal:
		o.err = Stream::of(other.slave());
		break;
	}
	Child child(o);
	if (full >= 0)
		close(full);
	const bool table_fails = c.out == Where::closed;
	if (c.err == Where::terminal) {
		std::string said;
		if (table_fails)
			said = std::string("times-table: write error: ") + std::strerror(EBADF) +
			       "\r\n";
		ASSERT_TRUE(pty.read_until(said + prompt_start)) << pty.screen();
	} else if (c.err == Where::other_terminal) {
		ASSERT_TRUE(other.read_until(prompt_start)) << other.screen();
	}
	ASSERT_TRUE(in_single_key_mode_within(pty, 10s)) << "the wait did not begin";
	EXPECT_TRUE(waits_idly(child, 500ms));
	pty.type("k");
	EXPECT_PRED1(testing::ExitedWithCode(table_fails ? 1 : 0), child.wait());
	pty.read_until("\x01", 100ms);
	other.read_until("\x01", 100ms);
	EXPECT_EQ(times_shown(pty.screen(), prompt_start), c.err == Where::terminal ? 1 : 0)
		<< "on the terminal of the keys: " << pty.screen();
	EXPECT_EQ(times_shown(other.screen(), prompt_start), c.err == Where::other_terminal ? 1 : 0)
		<< "on the other terminal: " << other.screen();
	EXPECT_TRUE(modes_as_before());
	EXPECT_TRUE(same_modes(other.modes(), other_before)) << "the other terminal's modes";
	EXPECT_EQ(pty.unread_input(), 0);
}

INSTANTIATE_TEST_SUITE_P(, StreamsElsewhere,
			 testing::Values(Streams{"OutputClosed", Where::closed, Where::terminal},
					 Streams{"ErrorClosed", Where::null, Where::closed},
					 Streams{"ErrorToNull", Where::null, Where::null},
					 Streams{"ErrorFull", Where::null, Where::full},
					 Streams{"ErrorOnAnotherTerminal", Where::null,
						 Where::other_terminal}),
			 CaseName());

// A standard stream whose terminal's name opens another terminal: a
// pseudo-terminal's master side, whose node makes a new one at each open,
// or /dev/tty opened in another session, which opens the controlling
// terminal of whoever opens it. The keys still come from the terminal that
// standard input is, the table goes where standard output points, and the
// prompt where standard error points. Standard output is non-blocking
// there, where the program would write the table on that terminal opened
// again.
struct NameOfAnother {
	const char *name;
	int stream;     // the standard stream on that terminal
	bool as_master; // the master side; else /dev/tty of another session
	friend void PrintTo(const NameOfAnother &c, std::ostream *os) { *os << c.name; }
};

class StreamWhoseNameOpensAnother : public Terminal,
				    public testing::WithParamInterface<NameOfAnother> {};

// Reads fd until what it gave holds text, or the timeout passes; whether it
// came.
bool reads_until(int fd, std::string &given, const std::string &text,
		 std::chrono::milliseconds timeout)
{
	auto end = std::chrono::steady_clock::now() + timeout;
	while (given.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
		char buf[256];
		ssize_t n = readable_within(fd, 20ms) ? read(fd, buf, sizeof buf) : 0;
		if (n > 0)
			given.append(buf, static_cast<std::size_t>(n));
	}
	return given.find(text) != std::string::npos;
}

TEST_P(StreamWhoseNameOpensAnother, IsUsedItself)
{
	const NameOfAnother &c = GetParam();
	Pty other;
	// Bytes written to the slave side come out of the master side, and the
	// other way round; the slave side gives each byte at once.
	struct termios raw = other.modes();
	raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
	ASSERT_EQ(tcsetattr(other.slave(), TCSANOW, &raw), 0);
	const struct termios other_before = other.modes();
	std::unique_ptr<AnotherSession> session;
	int given = other.master();
	if (!c.as_master) {
		session = std::make_unique<AnotherSession>(other.slave());
		given = session->dev_tty();
		ASSERT_GE(given, 0);
	}
	if (c.stream == STDOUT_FILENO) {
		ASSERT_EQ(fcntl(given, F_SETFL, fcntl(given, F_GETFL) | O_NONBLOCK), 0);
	}
	Options o = options();
	o.out = {Stream::null};
	Stream &on_other = c.stream == STDIN_FILENO    ? o.in
			   : c.stream == STDOUT_FILENO ? o.out
						       : o.err;
	on_other = Stream::of(given);
	Child child(o);

	// The test's end of the other terminal: the slave side where the
	// program has the master side, else the master side.
	std::string shown;
	auto shows_on_other = [&](const char *text) {
		return c.as_master ? reads_until(other.slave(), shown, text, 10s)
				   : other.read_until(text);
	};
	auto type_on_other = [&](const char *keys) {
		if (c.as_master)
			ASSERT_EQ(write(other.slave(), keys, 1), 1);
		else
			other.type(keys);
	};
	bool prompted = c.stream == STDERR_FILENO ? shows_on_other(prompt_start)
						  : pty.read_until(prompt_start);
	EXPECT_TRUE(prompted) << "no prompt where standard error points: " << pty.screen() << shown
			      << other.screen();
	if (c.stream == STDOUT_FILENO) {
		// The slave side writes each line end as the terminal's two bytes.
		std::string table;
		for (char byte : expected_table())
			table += byte == '\n' && !c.as_master ? std::string("\r\n")
							      : std::string(1, byte);
		EXPECT_TRUE(shows_on_other(table.c_str()))
			<< "the table did not go where standard output points: " << shown
			<< other.screen();
	}
	EXPECT_FALSE(child.wait_for(200ms)) << "ended before any key";
	if (c.stream == STDIN_FILENO)
		type_on_other("k");
	else
		pty.type("k");
	auto status = child.wait_for(5s);
	ASSERT_TRUE(status) << "the key on standard input's terminal did not end the wait";
	EXPECT_PRED1(testing::ExitedWithCode(0), *status);
	EXPECT_TRUE(modes_as_before());
	EXPECT_TRUE(same_modes(other.modes(), other_before));
}

INSTANTIATE_TEST_SUITE_P(
	, StreamWhoseNameOpensAnother,
	testing::Values(NameOfAnother{"InputOnAMasterSide", STDIN_FILENO, true},
			NameOfAnother{"ErrorOnAMasterSide", STDERR_FILENO, true},
			NameOfAnother{"InputAsDevTtyOfAnotherSession", STDIN_FILENO, false},
			NameOfAnother{"ErrorAsDevTtyOfAnotherSession", STDERR_FILENO, false},
			NameOfAnother{"OutputOnAMasterSide", STDOUT_FILENO, true},
			NameOfAnother{"OutputAsDevTtyOfAnotherSession", STDOUT_FILENO, false}),
	CaseName());

// A signal blocked at start stays blocked: the key or the kill that would
// end the program changes nothing, and one key ends the wait.
struct Blocked {
	const char *name;
	int signal;
	std::string typed; // the keys that make the terminal send it; else sent by kill
	friend void PrintTo(const Blocked &c, std::ostream *os) { *os << c.name; }
};

class BlockedAtStart : public Terminal, public testing::WithParamInterface<Blocked> {};

TEST_P(BlockedAtStart, ChangesNothing)
{
	const Blocked &b = GetParam();
	Options o = options();
	o.blocked = {b.signal};
	auto child = waiting(o);
	ASSERT_TRUE(child);
	const struct termios waits = pty.modes();
	if (b.typed.empty())
		kill(child->pid(), b.signal);
	else
		pty.type(b.typed);
	EXPECT_FALSE(child->wait_for(300ms)) << "ended by a blocked signal";
	pty.read_until("\x01", 100ms);
	EXPECT_EQ(times_shown(pty.screen(), prompt_start), 1) << pty.screen();
	EXPECT_TRUE(same_modes(pty.modes(), waits)) << "the wait's modes changed";
	pty.type("k");
	EXPECT_PRED1(testing::ExitedWithCode(0), child->wait());
	EXPECT_TRUE(modes_as_before());
	EXPECT_EQ(pty.unread_input(), 0);
}

INSTANTIATE_TEST_SUITE_P(, BlockedAtStart,
			 testing::Values(Blocked{"ControlC", SIGINT, "\x03"},
					 Blocked{"ControlBackslash", SIGQUIT, "\x1c"},
					 Blocked{"Sigterm", SIGTERM, ""}),
			 CaseName());

// The program started where Child cannot start it: a session leader with
// no controlling terminal, or, where the tests run as root, which may open
// any file, as nobody, whom the terminal's permissions can refuse.
class Started {
      public:
	Started(int terminal, bool controlling, bool as_nobody, const Run &run = as_built())
	{
		std::vector<char *> command;
		for (const std::string &word : run.command)
			command.push_back(const_cast<char *>(word.c_str()));
		command.push_back(nullptr);
		std::fflush(nullptr);
		pid_ = fork();
		if (pid_ != 0)
			return;
		if (controlling)
			take_as_controlling_terminal(terminal);
		else
			setsid();
		int null = open("/dev/null", O_WRONLY);
		dup2(terminal, 0);
		dup2(null, 1);
		dup2(terminal, 2);
		for (int fd = 3; fd < 1024; fd++)
			close(fd);
		if (as_nobody && !become_nobody())
			_exit(126);
		for (const char *const *var = program_environment; *var != nullptr; var++)
			putenv(strdup(*var));
		for (const std::string &var : run.env)
			putenv(strdup(var.c_str()));
		execv(command[0], command.data());
		_exit(127);
	}
	Started(const Started &) = delete;
	Started &operator=(const Started &) = delete;
	~Started()
	{
		if (pid_ > 0 && !status_) {
			kill(pid_, SIGKILL);
			waitpid(pid_, nullptr, 0);
		}
	}

	pid_t pid() const { return pid_; }
	// Whether it stops within the timeout.
	bool stops_within(std::chrono::milliseconds timeout)
	{
		auto end = std::chrono::steady_clock::now() + timeout;
		while (std::chrono::steady_clock::now() < end) {
			int status;
			if (waitpid(pid_, &status, WNOHANG | WUNTRACED) == pid_) {
				if (WIFSTOPPED(status))
					return true;
				status_ = status;
				return false;
			}
			std::this_thread::sleep_for(5ms);
		}
		return false;
	}
	// The wait status once it has ended within the timeout, else nothing.
	std::optional<int> wait_for(std::chrono::milliseconds timeout)
	{
		auto end = std::chrono::steady_clock::now() + timeout;
		while (!status_) {
			int status;
			if (waitpid(pid_, &status, WNOHANG) == pid_)
				status_ = status;
			else if (std::chrono::steady_clock::now() >= end)
				break;
			else
				std::this_thread::sleep_for(5ms);
		}
		return status_;
	}

	static bool become_nobody()
	{
		const struct passwd *nobody = getpwnam("nobody");
		return nobody != nullptr && setgid(nobody->pw_gid) == 0 &&
		       setuid(nobody->pw_uid) == 0;
	}

      private:
	pid_t pid_ = -1;
	std::optional<int> status_;
};

// What the program's user may do, as a child that runs as that user finds:
// run the program, and open the terminal by its name for reading and
// writing, or for reading.
struct May {
	bool run = false;
	bool read_write = false;
	bool read = false;
};

// Under an emulator, the program is the file the emulator runs; the
// emulator itself lies where every user may run it.
May what_the_program_may(const std::string &program, const char *terminal, bool as_nobody)
{
	std::fflush(nullptr);
	pid_t pid = fork();
	if (pid == 0) {
		if (as_nobody && !Started::become_nobody())
			_exit(0);
		int may = access(program.c_str(), X_OK) == 0 ? 1 : 0;
		int fd = open(terminal, O_RDWR | O_NOCTTY);
		if (fd >= 0)
			may |= 2;
		close(fd);
		fd = open(terminal, O_RDONLY | O_NOCTTY);
		if (fd >= 0)
			may |= 4;
		close(fd);
		_exit(may);
	}
	int status = 0;
	waitpid(pid, &status, 0);
	int may = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
	return {(may & 1) != 0, (may & 2) != 0, (may & 4) != 0};
}

// The terminal's device with the permissions given, as long as the test
// runs; and whether the program must run as nobody for them to count.
class Permissions {
      public:
	Permissions(const char *terminal, mode_t mode) : terminal_(terminal)
	{
		struct stat st;
		if (stat(terminal, &st) == 0 && chmod(terminal, mode) == 0)
			was_ = st.st_mode & 07777;
		else
			ADD_FAILURE() << "chmod " << terminal << ": " << std::strerror(errno);
	}
	Permissions(const Permissions &) = delete;
	Permissions &operator=(const Permissions &) = delete;
	~Permissions()
	{
		if (was_ != 0)
			chmod(terminal_.c_str(), was_);
	}
	static bool as_nobody() { return geteuid() == 0; }

      private:
	std::string terminal_;
	mode_t was_ = 0;
};

// The wait writes its prompt on its own descriptor of the terminal only
// where that one could be opened for writing. Opened for reading alone,
// the prompt goes to standard error.
TEST_F(Terminal, ATerminalThatOpensOnlyForReadingStillShowsThePrompt)
{
	const char *name = ttyname(pty.slave());
	ASSERT_NE(name, nullptr);
	Permissions read_only(name, 0444);
	CopyForAnyone copy;
	May may = what_the_program_may(copy.program(), name, Permissions::as_nobody());
	ASSERT_TRUE(may.run) << "the program's user may not run " << copy.program();
	ASSERT_FALSE(may.read_write) << "the terminal still opens for writing";
	ASSERT_TRUE(may.read) << "the terminal does not open for reading";
	Started program(pty.slave(), true, Permissions::as_nobody(), copy.run());
	ASSERT_TRUE(pty.read_until(prompt_start)) << pty.screen();
	EXPECT_FALSE(program.wait_for(200ms)) << "ended before any key";
	pty.type("k");
	auto status = program.wait_for(10s);
	ASSERT_TRUE(status) << "a key did not end the wait";
	EXPECT_PRED1(testing::ExitedWithCode(0), *status);
	EXPECT_TRUE(modes_as_before());
}

// A session leader with no controlling terminal, started on a terminal that
// is no one's: opening it again for the wait must not make it the program's
// controlling terminal, which would hang it up when the program ends.
TEST_F(Terminal, ASessionLeaderDoesNotTakeAFreeTerminalAsItsOwn)
{
	ASSERT_EQ(tcgetsid(pty.master()), -1) << "the terminal is a session's already";
	Started program(pty.slave(), false, false);
	ASSERT_TRUE(pty.read_until(prompt_start)) << pty.screen();
	EXPECT_EQ(tcgetsid(pty.master()), -1)
		<< "the terminal became the controlling terminal of the program's session";
	pty.type("k");
	auto status = program.wait_for(10s);
	ASSERT_TRUE(status) << "a key did not end the wait";
	EXPECT_PRED1(testing::ExitedWithCode(0), *status);
	EXPECT_TRUE(modes_as_before());
}

// The terminal cannot be opened by its name, so the wait reads standard
// input itself. A SIGSTOP just before that read holds the program while
// another reader, the test, takes the byte that woke the wait; once
// continued, the wait waits in its read, and a signal must still end it at
// once.
TEST_F(Terminal, WithoutADescriptorOfItsOwnASignalEndsAWaitWhoseKeyWasTaken)
{
	if (raise_setting[0] == '\0')
		GTEST_SKIP() << "no library can be preloaded into the program here";
	const char *name = ttyname(pty.slave());
	ASSERT_NE(name, nullptr);
	Permissions closed_to_all(name, 0);
	std::vector<std::string> env =
		preloaded(raise_setting, {"RAISE_AT=read:before:" + std::to_string(SIGSTOP)});
	// The library notes its firing as the program's user.
	const std::string fired = "PRELOAD_FIRED=";
	for (const std::string &var : env)
		if (var.starts_with(fired))
			chmod(var.substr(fired.size()).c_str(), 0666);
	CopyForAnyone copy(env);
	May may = what_the_program_may(copy.program(), name, Permissions::as_nobody());
	ASSERT_TRUE(may.run) << "the program's user may not run " << copy.program();
	ASSERT_FALSE(may.read) << "the terminal still opens by its name";
	Started program(pty.slave(), true, Permissions::as_nobody(), copy.run());
	ASSERT_TRUE(pty.read_until(prompt_start)) << pty.screen();
	pty.type("x");
	ASSERT_TRUE(program.stops_within(10s)) << "not stopped just before its read";
	ASSERT_TRUE(readable_within(pty.slave(), 1s)) << "the byte that woke the wait is gone";
	char taken = '\0';
	EXPECT_EQ(read(pty.slave(), &taken, 1), 1);
	EXPECT_EQ(taken, 'x');
	kill(program.pid(), SIGCONT);
	EXPECT_FALSE(program.wait_for(300ms)) << "ended without a key of its own";
	kill(program.pid(), SIGTERM);
	auto status = program.wait_for(1s);
	ASSERT_TRUE(status) << "still running 1 s after SIGTERM";
	EXPECT_PRED1(testing::KilledBySignal(SIGTERM), *status);
	EXPECT_TRUE(modes_as_before());
}

} // namespace
