// Preloaded into the program under test: raises a signal just before or
// just after one of the program's calls, the first time it makes that call,
// so that a test can send a signal at a moment of its choosing.
//
// RAISE_AT=CALL:WHEN:SIGNAL[,SIGNAL...], where CALL is one of
//   mode-change  tcsetattr that turns canonical mode off
//   restore      tcsetattr that turns it back on
//   prompt       the first write to standard error
//   sleep        the first pselect on a descriptor
// and WHEN is before or after. The signals are raised in their order.
//
// IGNORED_BY_DEFAULT=SIGNAL makes that signal's default action to ignore
// it, as some systems have it for signals that end the program on others.

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

namespace {

enum class When { before, after };

// The signals to raise, when this call at this moment is the one to raise
// them at; else nullptr. Only once.
const char *signals_for(const char *call, When when)
{
	static bool raised = false;
	const char *setting = std::getenv("RAISE_AT");
	if (raised || setting == nullptr)
		return nullptr;
	std::size_t call_length = std::strlen(call);
	if (std::strncmp(setting, call, call_length) != 0 || setting[call_length] != ':')
		return nullptr;
	const char *rest = setting + call_length + 1;
	const char *word = when == When::before ? "before:" : "after:";
	if (std::strncmp(rest, word, std::strlen(word)) != 0)
		return nullptr;
	raised = true;
	return rest + std::strlen(word);
}

void raise_at(const char *call, When when)
{
	int saved_errno = errno;
	for (const char *sig = signals_for(call, when); sig != nullptr;) {
		raise(std::atoi(sig));
		sig = std::strchr(sig, ',');
		if (sig != nullptr)
			sig++;
	}
	errno = saved_errno;
}

template <class Function> Function *next(const char *name)
{
	return reinterpret_cast<Function *>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int tcsetattr(int fd, int actions, const struct termios *modes)
{
	static auto *real = next<int(int, int, const struct termios *)>("tcsetattr");
	const char *call = (modes->c_lflag & ICANON) != 0 ? "restore" : "mode-change";
	raise_at(call, When::before);
	int result = real(fd, actions, modes);
	raise_at(call, When::after);
	return result;
}

extern "C" ssize_t write(int fd, const void *buffer, std::size_t n)
{
	static auto *real = next<ssize_t(int, const void *, std::size_t)>("write");
	if (fd != STDERR_FILENO)
		return real(fd, buffer, n);
	raise_at("prompt", When::before);
	ssize_t result = real(fd, buffer, n);
	raise_at("prompt", When::after);
	return result;
}

extern "C" int pselect(int n, fd_set *in, fd_set *out, fd_set *error,
		       const struct timespec *timeout, const sigset_t *mask)
{
	static auto *real = next<int(int, fd_set *, fd_set *, fd_set *, const struct timespec *,
				     const sigset_t *)>("pselect");
	if (n == 0)
		return real(n, in, out, error, timeout, mask);
	raise_at("sleep", When::before);
	int result = real(n, in, out, error, timeout, mask);
	raise_at("sleep", When::after);
	return result;
}

extern "C" int sigaction(int sig, const struct sigaction *action, struct sigaction *old)
{
	static auto *real =
		next<int(int, const struct sigaction *, struct sigaction *)>("sigaction");
	const char *ignored = std::getenv("IGNORED_BY_DEFAULT");
	if (action == nullptr || action->sa_handler != SIG_DFL || ignored == nullptr ||
	    std::atoi(ignored) != sig)
		return real(sig, action, old);
	struct sigaction ignore = *action;
	ignore.sa_handler = SIG_IGN;
	return real(sig, &ignore, old);
}
