// Preloaded into the program under test: raises a signal just before or
// just after one of the program's calls, so that a test can send a signal
// at a moment of its choosing.
//
// RAISE_AT=CALL[#N]:WHEN:SIGNAL[,SIGNAL...], where CALL is one of
//   mode-change  tcsetattr that turns canonical mode off
//   restore      tcsetattr that turns it back on
//   prompt       write of the prompt, to any descriptor but standard output
//   sleep        pselect on a descriptor
//   flush        tcflush
//   read         read
//   modes-look   tcgetattr
//   group-look   tcgetpgrp
//   pending      sigpending
//   open         open
// N counts the calls of that kind, from 1: the signals come at the N-th
// one, and only there. Without it they come at the first. WHEN is before
// or after. SIGNAL is a number; several are raised in their order.
//
// PRELOAD_FIRED=PATH names a file that the RAISE_AT setting is added to,
// as a line, just before the signals are raised, so that a test can tell
// that they came. A signal may end the program, so the line comes first.
//
// COUNT_CALLS=PATH names a file that each of those calls adds its CALL
// name to, as a line, just before the real call and after any signals
// raised before it, so that a test can learn how many calls of each kind a
// run makes, and in what order with the stops it sees.
//
// KEEPS_ECHO=1 makes the terminal keep its ECHO flag as it is at each
// tcsetattr, as a terminal that cannot turn echo off does; each time it
// keeps the flag, it adds a line to the PRELOAD_FIRED file.
//
// IGNORED_BY_DEFAULT=SIGNAL[,SIGNAL...] makes those signals' default
// action to ignore them, as some systems have it for signals that end the program on others,
// and as the system has it for every signal to a PID namespace's init. It
// notes IGNORED_BY_DEFAULT as it does so.

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

namespace {

enum class When { before, after };

template <class Function> Function *next(const char *name)
{
	return reinterpret_cast<Function *>(dlsym(RTLD_NEXT, name));
}

ssize_t real_write(int fd, const void *buffer, std::size_t n)
{
	static auto *real = next<ssize_t(int, const void *, std::size_t)>("write");
	return real(fd, buffer, n);
}

int real_open(const char *path, int flags, mode_t mode)
{
	static auto *real = next<int(const char *, int, ...)>("open");
	return real(path, flags, mode);
}

// The mode is there only where the flags create a file.
mode_t mode_argument(int flags, std::va_list args)
{
#ifdef O_TMPFILE
	if ((flags & O_TMPFILE) == O_TMPFILE)
		return static_cast<mode_t>(va_arg(args, int));
#endif
	return (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

// The setting's parts: the call, its count, the moment and the signals.
struct Setting {
	const char *call = nullptr;
	std::size_t call_length = 0;
	long count = 1;
	When when = When::before;
	const char *signals = nullptr;
};

bool parse(const char *text, Setting *s)
{
	const char *colon = std::strchr(text, ':');
	if (colon == nullptr)
		return false;
	const char *hash = std::strchr(text, '#');
	s->call = text;
	if (hash != nullptr && hash < colon) {
		s->call_length = static_cast<std::size_t>(hash - text);
		char *end = nullptr;
		s->count = std::strtol(hash + 1, &end, 10);
		if (end != colon || s->count < 1)
			return false;
	} else {
		s->call_length = static_cast<std::size_t>(colon - text);
	}
	const char *rest = colon + 1;
	if (std::strncmp(rest, "before:", 7) == 0) {
		s->when = When::before;
		s->signals = rest + 7;
	} else if (std::strncmp(rest, "after:", 6) == 0) {
		s->when = When::after;
		s->signals = rest + 6;
	} else {
		return false;
	}
	return true;
}

const Setting *setting()
{
	static Setting s;
	static bool parsed = false, valid = false;
	if (!parsed) {
		parsed = true;
		const char *text = std::getenv("RAISE_AT");
		valid = text != nullptr && parse(text, &s);
	}
	return valid ? &s : nullptr;
}

bool is_the_call(const Setting &s, const char *call)
{
	return std::strlen(call) == s.call_length && std::strncmp(s.call, call, s.call_length) == 0;
}

// Adds text, a line, to the file that PRELOAD_FIRED names.
void note(const char *text)
{
	const char *path = std::getenv("PRELOAD_FIRED");
	if (path == nullptr || path[0] == '\0')
		return;
	int fd = real_open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
	if (fd < 0)
		return;
	(void)real_write(fd, text, std::strlen(text));
	(void)real_write(fd, "\n", 1);
	close(fd);
}

// Adds the call's name to the file that COUNT_CALLS names.
void count(const char *call)
{
	const char *path = std::getenv("COUNT_CALLS");
	if (path == nullptr || path[0] == '\0')
		return;
	int fd = real_open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
	if (fd < 0)
		return;
	(void)real_write(fd, call, std::strlen(call));
	(void)real_write(fd, "\n", 1);
	close(fd);
}

// Counts a call of this kind, and gives whether it is the one the signals
// are to come at.
bool is_the_one(const char *call)
{
	const Setting *s = setting();
	if (s == nullptr || !is_the_call(*s, call))
		return false;
	static long calls = 0;
	return ++calls == s->count;
}

void raise_at(const Setting &s, When when)
{
	if (s.when != when)
		return;
	int saved_errno = errno;
	note(std::getenv("RAISE_AT"));
	for (const char *sig = s.signals; sig != nullptr;) {
		raise(std::atoi(sig));
		sig = std::strchr(sig, ',');
		if (sig != nullptr)
			sig++;
	}
	errno = saved_errno;
}

// One call of a kind: the signals come before or after it, when it is the
// one they are to come at.
template <class Call> auto around(const char *call, Call real_call)
{
	int saved_errno = errno;
	bool the_one = is_the_one(call);
	errno = saved_errno;
	if (the_one)
		raise_at(*setting(), When::before);
	saved_errno = errno;
	count(call);
	errno = saved_errno;
	auto result = real_call();
	if (the_one) {
		saved_errno = errno;
		raise_at(*setting(), When::after);
		errno = saved_errno;
	}
	return result;
}

} // namespace

extern "C" int tcsetattr(int fd, int actions, const struct termios *modes)
{
	static auto *real = next<int(int, int, const struct termios *)>("tcsetattr");
	static auto *real_get = next<int(int, struct termios *)>("tcgetattr");
	const char *call = (modes->c_lflag & ICANON) != 0 ? "restore" : "mode-change";
	struct termios set = *modes;
	struct termios now;
	const char *keeps = std::getenv("KEEPS_ECHO");
	if (keeps != nullptr && keeps[0] != '\0' && real_get(fd, &now) == 0 &&
	    (now.c_lflag & ECHO) != (set.c_lflag & ECHO)) {
		int saved_errno = errno;
		note("echo kept");
		errno = saved_errno;
		set.c_lflag = (set.c_lflag & ~static_cast<tcflag_t>(ECHO)) | (now.c_lflag & ECHO);
	}
	return around(call, [&] { return real(fd, actions, &set); });
}

extern "C" int tcgetattr(int fd, struct termios *modes)
{
	static auto *real = next<int(int, struct termios *)>("tcgetattr");
	return around("modes-look", [&] { return real(fd, modes); });
}

extern "C" pid_t tcgetpgrp(int fd)
{
	static auto *real = next<pid_t(int)>("tcgetpgrp");
	return around("group-look", [&] { return real(fd); });
}

extern "C" int tcflush(int fd, int queue)
{
	static auto *real = next<int(int, int)>("tcflush");
	return around("flush", [&] { return real(fd, queue); });
}

extern "C" ssize_t write(int fd, const void *buffer, std::size_t n)
{
	// The prompt goes to standard error, or to the program's own descriptor
	// of the same terminal; only the table goes to standard output.
	if (fd == STDOUT_FILENO)
		return real_write(fd, buffer, n);
	return around("prompt", [&] { return real_write(fd, buffer, n); });
}

extern "C" ssize_t read(int fd, void *buffer, std::size_t n)
{
	static auto *real = next<ssize_t(int, void *, std::size_t)>("read");
	return around("read", [&] { return real(fd, buffer, n); });
}

extern "C" int pselect(int n, fd_set *in, fd_set *out, fd_set *error,
		       const struct timespec *timeout, const sigset_t *mask)
{
	static auto *real = next<int(int, fd_set *, fd_set *, fd_set *, const struct timespec *,
				     const sigset_t *)>("pselect");
	if (n == 0)
		return real(n, in, out, error, timeout, mask);
	return around("sleep", [&] { return real(n, in, out, error, timeout, mask); });
}

extern "C" int sigpending(sigset_t *set)
{
	static auto *real = next<int(sigset_t *)>("sigpending");
	return around("pending", [&] { return real(set); });
}

extern "C" int open(const char *path, int flags, ...)
{
	std::va_list args;
	va_start(args, flags);
	mode_t mode = mode_argument(flags, args);
	va_end(args);
	return around("open", [&] { return real_open(path, flags, mode); });
}

// glibc has a name of its own for the large-file open, which a program built
// for large files calls; elsewhere open is the only one.
#ifdef __GLIBC__
extern "C" int open64(const char *path, int flags, ...)
{
	static auto *real = next<int(const char *, int, ...)>("open64");
	std::va_list args;
	va_start(args, flags);
	mode_t mode = mode_argument(flags, args);
	va_end(args);
	return around("open", [&] { return real(path, flags, mode); });
}
#endif

// Whether sig is among the numbers of list, with commas between them.
static bool in_the_list(const char *list, int sig)
{
	while (list != nullptr && *list != '\0') {
		char *end = nullptr;
		if (std::strtol(list, &end, 10) == sig)
			return true;
		list = *end == ',' ? end + 1 : nullptr;
	}
	return false;
}

extern "C" int sigaction(int sig, const struct sigaction *action, struct sigaction *old)
{
	static auto *real =
		next<int(int, const struct sigaction *, struct sigaction *)>("sigaction");
	const char *ignored = std::getenv("IGNORED_BY_DEFAULT");
	if (action == nullptr || action->sa_handler != SIG_DFL || !in_the_list(ignored, sig))
		return real(sig, action, old);
	struct sigaction ignore = *action;
	ignore.sa_handler = SIG_IGN;
	note("IGNORED_BY_DEFAULT");
	return real(sig, &ignore, old);
}
