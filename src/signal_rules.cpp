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

// SIGTRAP and SIGSYS are XSI signals, which a system may lack.
bool is_fault(int sig)
{
	switch (sig) {
	case SIGSEGV:
	case SIGBUS:
	case SIGFPE:
	case SIGILL:
#ifdef SIGTRAP
	case SIGTRAP:
#endif
#ifdef SIGSYS
	case SIGSYS:
#endif
		return true;
	default:
		return false;
	}
}

bool is_catchable_stop(int sig)
{
	return sig == SIGTSTP || sig == SIGTTIN || sig == SIGTTOU;
}

// Numbers below it that are no signal, or that the C library keeps for
// itself, sigaction refuses. The XSI signals are left out: every system
// the program is built for numbers them below SIGRTMAX, or below SIGUSR2
// where it has no real-time signals.
int highest_signal()
{
	int highest = std::max({SIGABRT, SIGALRM, SIGBUS,  SIGCHLD, SIGCONT, SIGFPE,  SIGHUP,
				SIGILL,  SIGINT,  SIGKILL, SIGPIPE, SIGQUIT, SIGSEGV, SIGSTOP,
				SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU, SIGURG,  SIGUSR1, SIGUSR2});
#ifdef SIGRTMAX
	highest = std::max(highest, SIGRTMAX);
#endif
	return highest;
}
