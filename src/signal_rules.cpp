#include "signal_rules.h"

#include <algorithm>
#include <csignal>

// Signals that are ignored by default, where a system has them: the window
// size and status requests, FreeBSD's thread signals, and SIGIO where it is
// not Linux's SIGPOLL, which ends a program. SIGKILL and SIGSTOP cannot be
// caught.
bool is_caught(int sig)
{
	switch (sig) {
	case SIGKILL:
	case SIGSTOP:
	case SIGCHLD:
	case SIGURG:
#ifdef SIGWINCH
	case SIGWINCH:
#endif
#ifdef SIGINFO
	case SIGINFO:
#endif
#ifdef SIGTHR
	case SIGTHR:
#endif
#ifdef SIGLIBRT
	case SIGLIBRT:
#endif
#if defined(SIGIO) && (!defined(SIGPOLL) || SIGIO != SIGPOLL)
	case SIGIO:
#endif
		return false;
	default:
		return true;
	}
}

bool is_fault(int sig)
{
	return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL ||
	       sig == SIGTRAP || sig == SIGSYS;
}

bool is_stop(int sig)
{
	return sig == SIGTSTP || sig == SIGTTIN || sig == SIGTTOU;
}

// Numbers below it that are no signal, or that the C library keeps for
// itself, sigaction refuses.
int highest_signal()
{
	int highest = std::max({SIGABRT, SIGALRM, SIGBUS,  SIGCHLD,   SIGCONT, SIGFPE,  SIGHUP,
				SIGILL,  SIGINT,  SIGKILL, SIGPIPE,   SIGPROF, SIGQUIT, SIGSEGV,
				SIGSTOP, SIGSYS,  SIGTERM, SIGTRAP,   SIGTSTP, SIGTTIN, SIGTTOU,
				SIGURG,  SIGUSR1, SIGUSR2, SIGVTALRM, SIGXCPU, SIGXFSZ});
#ifdef SIGRTMAX
	highest = std::max(highest, SIGRTMAX);
#endif
	return highest;
}
