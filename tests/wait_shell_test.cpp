// The wait's shell of system calls where the system makes a result mean
// something else: many descriptors open at start, a PID namespace, a
// terminal that cannot be opened again, a terminal that keeps echo on. Each
// runs the program on a pseudo-terminal and looks at what a user sees.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "case_name.h"
#include "child.h"
#include "copy_for_anyone.h"
#include "files.h"
#include "program.h"
#include "pty.h"
#include "target.h"
#include "terminal_fixture.h"

namespace {

// The program's command, or command where given, with the test's settings
// in its environment.
[[noreturn]] void exec_program(const std::vector<std::string> &before,
			       const std::vector<std::string> &env,
			       const std::vector<std::string> &command)
{
	for (const char *const *var = program_environment; *var != nullptr; var++)
		putenv(strdup(*var));
	for (const std::string &var : env)
		putenv(strdup(var.c_str()));
	std::vector<const char *> argv;
	for (const std::string &word : before)
		argv.push_back(word.c_str());
	if (command.empty()) {
		for (const char *const *word = program_for(env); *word != nullptr; word++)
			argv.push_back(*word);
	} else {
		for (const std::string &word : command)
			argv.push_back(word.c_str());
	}
	argv.push_back(nullptr);
	execvp(argv[0], const_cast<char *const *>(argv.data()));
	_exit(127);
}

bool become_nobody()
{
	const struct passwd *nobody = getpwnam("nobody");
	return nobody != nullptr && setgid(nobody->pw_gid) == 0 && setuid(nobody->pw_uid) == 0;
}

// How the job is started.
struct JobSettings {
	std::vector<std::string> before; // words before the program's command
	std::vector<std::string> env;
	bool sigttou_ignored = false;
	std::vector<int> blocked; // signals the job starts with blocked
	bool as_nobody = false;
	std::vector<std::string> command; // the program's, emulator first; else as built
	bool errors_to_null = false;      // standard error on /dev/null, not the terminal
	bool foreground = false;          // started as the foreground job
};

// A shell cut down to one background job on the terminal: the job is in a
// process group of its own and the shell's group has the terminal. The
// shell tells each stop of the job, and on fg makes the job the foreground
// one and continues it where it has stopped, as a shell's fg does. It ends
// as the job does.
class BackgroundJob {
      public:
	BackgroundJob(int slave, const JobSettings &s)
	{
		int to_test[2], to_shell[2], job_pid[2];
		if (pipe(to_test) != 0 || pipe(to_shell) != 0 || pipe(job_pid) != 0)
			ADD_FAILURE() << "pipe: " << std::strerror(errno);
		std::fflush(nullptr);
		shell_ = fork();
		if (shell_ == 0) {
			close(to_test[0]);
			close(to_shell[1]);
			close(job_pid[0]);
			run_shell(slave, s, to_test[1], to_shell[0], job_pid[1]);
		}
		close(to_test[1]);
		close(to_shell[0]);
		close(job_pid[1]);
		news_ = to_test[0];
		orders_ = to_shell[1];
		if (read(job_pid[0], &job_, sizeof job_) != sizeof job_)
			ADD_FAILURE() << "the shell did not start its job";
		close(job_pid[0]);
	}
	BackgroundJob(const BackgroundJob &) = delete;
	BackgroundJob &operator=(const BackgroundJob &) = delete;
	~BackgroundJob()
	{
		close(news_);
		close(orders_);
		if (shell_ > 0) {
			if (job_ > 0)
				kill(-job_, SIGKILL);
			kill(shell_, SIGKILL);
			waitpid(shell_, nullptr, 0);
		}
	}

	pid_t job() const { return job_; }
	// The signal that stopped the job, within the time; 0 where it did not
	// stop.
	int stopped_within(std::chrono::milliseconds time) const
	{
		char sig = 0;
		if (!readable_within(news_, time) || read(news_, &sig, 1) != 1)
			return 0;
		return sig;
	}
	void fg() const { (void)write(orders_, "f", 1); }
	// The shell's wait status, the job's, within the time; -1 where it runs on.
	int status(std::chrono::milliseconds time)
	{
		auto end = std::chrono::steady_clock::now() + time;
		while (std::chrono::steady_clock::now() < end) {
			int s;
			if (waitpid(shell_, &s, WNOHANG) == shell_) {
				shell_ = -1;
				return s;
			}
			std::this_thread::sleep_for(10ms);
		}
		return -1;
	}

      private:
	[[noreturn]] static void run_shell(int slave, const JobSettings &s, int tell, int hear,
					   int job_pid)
	{
		take_as_controlling_terminal(slave);
		std::signal(SIGTTOU, SIG_IGN);
		std::signal(SIGHUP, SIG_IGN);
		pid_t job = fork();
		if (job == 0) {
			setpgid(0, 0);
			if (s.foreground)
				tcsetpgrp(slave, getpid());
			std::signal(SIGTTOU, s.sigttou_ignored ? SIG_IGN : SIG_DFL);
			std::signal(SIGHUP, SIG_DFL);
			sigset_t blocked;
			sigemptyset(&blocked);
			for (int sig : s.blocked)
				sigaddset(&blocked, sig);
			sigprocmask(SIG_SETMASK, &blocked, nullptr);
			int null = open("/dev/null", O_WRONLY);
			dup2(slave, 0);
			dup2(null, 1);
			dup2(s.errors_to_null ? null : slave, 2);
			for (int fd = 3; fd < 1024; fd++)
				close(fd);
			if (s.as_nobody && !become_nobody())
				_exit(126);
			exec_program(s.before, s.env, s.command);
		}
		setpgid(job, job);
		if (s.foreground)
			tcsetpgrp(slave, job);
		(void)write(job_pid, &job, sizeof job);
		close(job_pid);
		bool in_the_foreground = s.foreground;
		bool stopped = false;
		for (;;) {
			int status;
			if (waitpid(job, &status, WUNTRACED | WNOHANG) == job) {
				if (!WIFSTOPPED(status))
					_exit(WIFEXITED(status) ? WEXITSTATUS(status)
								: 128 + WTERMSIG(status));
				stopped = true;
				char sig = static_cast<char>(WSTOPSIG(status));
				(void)write(tell, &sig, 1);
				if (in_the_foreground) {
					tcsetpgrp(slave, getpid());
					in_the_foreground = false;
				}
			}
			char order;
			if (readable_within(hear, 10ms) && read(hear, &order, 1) == 1) {
				tcsetpgrp(slave, job);
				in_the_foreground = true;
				if (stopped)
					kill(-job, SIGCONT);
				stopped = false;
			}
		}
	}

	pid_t shell_ = -1;
	pid_t job_ = -1;
	int news_ = -1;
	int orders_ = -1;
};

// The first child of pid, as Linux lists it; -1 where there is none.
pid_t first_child(pid_t pid)
{
	std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
			       "/children");
	pid_t child = -1;
	children >> child;
	return child;
}

// How many prompts the screen shows.
int prompts_on(const std::string &screen)
{
	int n = 0;
	for (std::size_t at = screen.find(prompt_start); at != std::string::npos;
	     at = screen.find(prompt_start, at + 1))
		n++;
	return n;
}

// Started with descriptors 3 to 1499 open, on /dev/null, which is always
// readable, the program's own descriptor for the terminal would get a
// number past what an fd_set holds. The wait
// reads standard input instead: it prompts, sleeps, and one key ends it.
TEST_F(Terminal, ManyDescriptorsOpenAtStartLeaveTheWaitToOneKey)
{
	constexpr int highest = 1499;
	static_assert(highest >= FD_SETSIZE, "the descriptors must reach past an fd_set");
	struct rlimit limit;
	ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
	if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= static_cast<rlim_t>(highest) + 8)
		GTEST_SKIP() << "a process may have only " << limit.rlim_max
			     << " descriptors open here";
	const char *const *command = program_for({});
	std::fflush(nullptr);
	pid_t pid = fork();
	if (pid == 0) {
		take_as_controlling_terminal(pty.slave());
		int null = open("/dev/null", O_RDWR);
		dup2(pty.slave(), 0);
		dup2(null, 1);
		dup2(pty.slave(), 2);
		for (int fd = 3; fd < 1024; fd++)
			close(fd);
		limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? highest + 8 : limit.rlim_max;
		setrlimit(RLIMIT_NOFILE, &limit);
		for (int fd = 3; fd <= highest; fd++)
			if (dup2(STDOUT_FILENO, fd) != fd)
				_exit(125);
		for (const char *const *var = program_environment; *var != nullptr; var++)
			putenv(strdup(*var));
		execv(command[0], const_cast<char *const *>(command));
		_exit(127);
	}
	ASSERT_TRUE(pty.read_until(prompt_start)) << pty.screen();
	int status = 0;
	EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "ended before any key";
	EXPECT_TRUE(idles(pid, 500ms)) << "spins while it waits";
	pty.type("k");
	for (int i = 0; i < 500 && waitpid(pid, &status, WNOHANG) == 0; i++)
		std::this_thread::sleep_for(10ms);
	if (kill(pid, 0) == 0) {
		ADD_FAILURE() << "a key did not end the wait";
		kill(pid, SIGKILL);
		waitpid(pid, &status, 0);
	}
	EXPECT_PRED1(testing::ExitedWithCode(0), status);
	EXPECT_EQ(pty.unread_input(), 0);
	EXPECT_TRUE(modes_as_before());
}

// As the init of a PID namespace in the background, as in
// unshare -fp --mount-proc times-table &, the program sees 0 for every
// process group outside it, its own too, and the system discards its
// stops. The terminal refuses it, and its SIGTTOU stops unshare, but
// nothing can stop the program: it looks once a second, without spinning,
// and prompts after fg.
TEST_F(Terminal, AsAPidNamespacesInitInTheBackgroundLooksOnceASecond)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "only root may make a PID namespace here";
	if (system("unshare -fp --mount-proc true >/dev/null 2>&1") != 0)
		GTEST_SKIP() << "unshare cannot make a PID namespace here";
	JobSettings s;
	s.before = {"unshare", "-fp", "--mount-proc"};
	BackgroundJob job(pty.slave(), s);
	std::this_thread::sleep_for(300ms);
	pid_t program = first_child(job.job());
	ASSERT_GT(program, 0) << "unshare started no program";
	EXPECT_TRUE(idles(program, 1s)) << "spins in the background";
	EXPECT_FALSE(pty.read_until(prompt_start, 100ms)) << "prompted in the background";
	EXPECT_TRUE(modes_as_before()) << "changed the terminal in the background";
	job.fg();
	auto fg = std::chrono::steady_clock::now();
	ASSERT_TRUE(pty.read_until(prompt_start)) << "no prompt after fg: " << pty.screen();
	EXPECT_LT(std::chrono::steady_clock::now() - fg, 3s) << "the prompt came long after fg";
	pty.type("k");
	EXPECT_PRED1(testing::ExitedWithCode(0), job.status(10s));
	EXPECT_TRUE(modes_as_before());
}

// As a PID namespace's init in the foreground, the system discards
// SIGINT at its default: the handler puts the modes back and lets the
// signal do what its default does, which is nothing there. The wait then
// takes the terminal anew and prompts, at each Ctrl+C, since the handler
// is put back after each raise. One key ends it.
TEST_F(Terminal, AsAPidNamespacesInitPromptsAnewAtEachControlC)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "only root may make a PID namespace here";
	if (system("unshare -fp --mount-proc true >/dev/null 2>&1") != 0)
		GTEST_SKIP() << "unshare cannot make a PID namespace here";
	// An emulator carries out a signal's default action itself, and ends
	// the program where the system would discard the signal.
	if (signal_probe[0] != nullptr)
		GTEST_SKIP() << "under an emulator, the emulator is the namespace's init";
	JobSettings s;
	s.before = {"unshare", "-fp", "--mount-proc"};
	s.foreground = true;
	BackgroundJob job(pty.slave(), s);
	ASSERT_TRUE(pty.read_until(prompt_start)) << pty.screen();
	for (int i = 2; i <= 3; i++) {
		std::this_thread::sleep_for(100ms);
		pty.type("\x03");
		std::this_thread::sleep_for(300ms);
		pty.read_until("\x01", 100ms);
		EXPECT_EQ(prompts_on(pty.screen()), i)
			<< "no new prompt after Ctrl+C: " << pty.screen();
	}
	pty.type("k");
	EXPECT_PRED1(testing::ExitedWithCode(0), job.status(10s));
	EXPECT_TRUE(modes_as_before());
}

// Another program in the job sets its modes under the wait, and a signal
// ends the program before a byte comes: the handler puts back no modes
// over them, since they are not the wait's.
TEST_F(Terminal, ModesSetUnderTheWaitStayAtAnEndingSignal)
{
	auto child = waiting(options());
	ASSERT_TRUE(child);
	struct termios others = pty.modes();
	others.c_cc[VEOL] = 0x18; // as stty eol ^X
	ASSERT_EQ(tcsetattr(pty.slave(), TCSANOW, &others), 0);
	kill(child->pid(), SIGTERM);
	EXPECT_PRED1(testing::KilledBySignal(SIGTERM), child->wait());
	EXPECT_TRUE(same_modes(pty.modes(), others)) << "the found modes were put back over them";
}

// Started in the background with SIGTTOU ignored or blocked, the terminal
// lets a change through, so the wait looks first and finds itself refused.
// It then reads the terminal with SIGTTIN let in, where SIGTTIN can stop
// the job: from its own descriptor, or from standard input, as for a user
// who may not open the terminal by its name. Job control stops the job by
// SIGTTIN. The look is at standard input's terminal, wherever standard
// error goes. Where neither can stop it, the job runs on, sleeping, until
// fg. After fg it prompts, and one key ends it.
struct BackgroundStart {
	const char *name;
	bool sigttou_ignored;
	std::vector<int> blocked;
	bool as_nobody;
	bool errors_to_null;
	int stopped_by; // 0 where nothing can stop the job
	// SIGTTIN's default made to ignore it, as the system has it for a PID
	// namespace's init: the stop it brings is discarded.
	bool sigttin_discarded = false;
	friend void PrintTo(const BackgroundStart &c, std::ostream *os) { *os << c.name; }
};

class InTheBackgroundStarted : public Terminal,
			       public testing::WithParamInterface<BackgroundStart> {};

TEST_P(InTheBackgroundStarted, IsStoppedBySigttinWhereItCanBe)
{
	const BackgroundStart &c = GetParam();
	if (c.as_nobody && geteuid() != 0)
		GTEST_SKIP() << "only root may run the program as nobody here";
	if (c.sigttin_discarded && raise_setting[0] == '\0')
		GTEST_SKIP() << "no library can be preloaded into the program here";
	const char *name = ttyname(pty.slave());
	ASSERT_NE(name, nullptr);
	struct stat st;
	ASSERT_EQ(stat(name, &st), 0);
	// Closed to nobody, the terminal opens for the program by no name.
	if (c.as_nobody) {
		ASSERT_EQ(chmod(name, 0), 0);
	}
	JobSettings s;
	s.sigttou_ignored = c.sigttou_ignored;
	s.blocked = c.blocked;
	s.as_nobody = c.as_nobody;
	s.errors_to_null = c.errors_to_null;
	if (c.sigttin_discarded)
		s.env = preloaded(raise_setting, {"IGNORED_BY_DEFAULT=" + std::to_string(SIGTTIN)});
	// nobody may not enter the build's folder, as in a clone made by
	// mktemp -d: a copy runs in its place.
	std::optional<CopyForAnyone> copy;
	if (c.as_nobody) {
		copy.emplace(s.env);
		s.command = copy->run().command;
		s.env = copy->run().env;
	}
	BackgroundJob job(pty.slave(), s);
	int stopped_by = job.stopped_within(c.stopped_by != 0 ? 3s : 1500ms);
	if (c.as_nobody)
		chmod(name, st.st_mode & 07777);
	EXPECT_EQ(stopped_by, c.stopped_by) << "stopped by the wrong signal, or not as it should";
	if (c.stopped_by == 0) {
		EXPECT_TRUE(idles(job.job(), 500ms)) << "spins in the background";
	}
	EXPECT_EQ(pty.screen().find(prompt_start), std::string::npos)
		<< "prompted in the background";
	EXPECT_TRUE(modes_as_before()) << "changed the terminal in the background";
	job.fg();
	if (!c.errors_to_null) {
		ASSERT_TRUE(pty.read_until(prompt_start)) << "no prompt after fg: " << pty.screen();
	} else {
		// No prompt shows: the terminal's modes tell that the wait took it,
		// and the flush of the keys typed before comes just after.
		for (int i = 0; i < 1000 && (pty.modes().c_lflag & ICANON) != 0; i++)
			std::this_thread::sleep_for(10ms);
		std::this_thread::sleep_for(200ms);
	}
	pty.type("k");
	EXPECT_PRED1(testing::ExitedWithCode(0), job.status(10s));
	EXPECT_TRUE(modes_as_before());
}

INSTANTIATE_TEST_SUITE_P(
	, InTheBackgroundStarted,
	testing::Values(
		BackgroundStart{"SigttouIgnored", true, {}, false, false, SIGTTIN},
		BackgroundStart{
			"SigttouIgnoredAndNoDescriptorOfItsOwn", true, {}, true, false, SIGTTIN},
		BackgroundStart{"SigttouIgnoredAndErrorsToDevNull", true, {}, false, true, SIGTTIN},
		BackgroundStart{"SigttouBlocked", false, {SIGTTOU}, false, false, SIGTTIN},
		BackgroundStart{
			"SigttouIgnoredAndSigttinBlocked", true, {SIGTTIN}, false, false, 0},
		BackgroundStart{"BothBlocked", false, {SIGTTOU, SIGTTIN}, false, false, 0},
		BackgroundStart{
			"SigttouIgnoredAndSigttinDiscarded", true, {}, false, false, 0, true}),
	CaseName());

// A stop that the system discards, as in the program's orphaned group on
// a terminal of its own, on a terminal that keeps echo on: the modes
// reported after single-key mode is set again are the same the wait had,
// so the prompt stays as it is and the bytes of a key already read stay
// part of it.
TEST_F(Terminal, ADiscardedStopOnATerminalThatKeepsEchoLeavesThePromptAndTheKeySoFar)
{
	if (raise_setting[0] == '\0')
		GTEST_SKIP() << "no library can be preloaded into the program here";
	Options o = options();
	o.env = preloaded(raise_setting, {"KEEPS_ECHO=1"});
	auto child = waiting(o);
	ASSERT_TRUE(child);
	std::this_thread::sleep_for(100ms);
	pty.type("\x1b");
	std::this_thread::sleep_for(5ms);
	kill(child->pid(), SIGTSTP);
	std::this_thread::sleep_for(30ms);
	ASSERT_FALSE(child->wait_for(0ms)) << "ended before the rest of the key";
	pty.type("[A");
	EXPECT_PRED1(testing::ExitedWithCode(0), child->wait());
	EXPECT_EQ(pty.unread_input(), 0) << "left part of the key for the shell";
	pty.read_until("\x01", 100ms);
	const std::string screen = pty.screen();
	EXPECT_EQ(screen.find(prompt_start, screen.find(prompt_start) + 1), std::string::npos)
		<< "prompted again: " << screen;
	EXPECT_TRUE(modes_as_before());
}

} // namespace
