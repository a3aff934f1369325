#include <cerrno>
#include <clocale>
#include <cstring>

#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "messages.h"

// Set by the build: the catalogs' folder as configured, and as seen from
// the folder the program is installed in, so that a tree moved elsewhere
// finds its own.
#ifndef TIMES_TABLE_LOCALEDIR
#error "TIMES_TABLE_LOCALEDIR is the build's to define"
#endif
#ifndef TIMES_TABLE_LOCALEDIR_FROM_BINDIR
#error "TIMES_TABLE_LOCALEDIR_FROM_BINDIR is the build's to define"
#endif

namespace {

constexpr char domain[] = "times-table";

// The catalogs' folder beside the running program, in where, when the
// system tells the program's own path and that folder is there.
bool locale_dir_beside_program(char *where, std::size_t size)
{
	ssize_t n = readlink("/proc/self/exe", where, size);
	if (n <= 0 || static_cast<std::size_t>(n) >= size)
		return false;
	where[n] = '\0';
	// The last slash, by hand: strrchr would be one more function for the
	// dynamic loader to bind at every start.
	char *slash = nullptr;
	for (char *c = where; *c != '\0'; c++)
		if (*c == '/')
			slash = c;
	if (slash == nullptr)
		return false;
	constexpr char from_bindir[] = TIMES_TABLE_LOCALEDIR_FROM_BINDIR;
	std::size_t kept = static_cast<std::size_t>(slash - where) + 1;
	if (kept + sizeof from_bindir > size)
		return false;
	std::memcpy(slash + 1, from_bindir, sizeof from_bindir);
	struct stat st;
	return stat(where, &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether the locale's name is base, in any encoding: base, or base and a
// dot and the encoding, as in C.UTF-8. By hand, for the reason above.
bool named(const char *locale, const char *base)
{
	for (; *base != '\0'; locale++, base++)
		if (*locale != *base)
			return false;
	return *locale == '\0' || *locale == '.';
}

// Whether messages in the locale of this name are the program's own
// English. The C and POSIX locales ask for output that no setting changes,
// so LANGUAGE counts for nothing there, in any encoding. The program
// decides it by itself: some C libraries read LANGUAGE in C.UTF-8.
bool speaks_english(const char *locale)
{
	return locale == nullptr || named(locale, "C") || named(locale, "POSIX");
}

// Set once the locale is taken up.
bool in_english = false;

} // namespace

void speak_the_users_language()
{
	static bool done = false;
	if (done)
		return;
	done = true;
	int saved_errno = errno;
	std::setlocale(LC_ALL, "");
	in_english = speaks_english(std::setlocale(LC_MESSAGES, nullptr));
	if (in_english) {
		// So that the C library's own texts, such as the reason of an
		// error, are in English too: in the locale named C, every C
		// library reads no LANGUAGE. Unsetting LANGUAGE would do the same
		// with one more function to bind at every start.
		std::setlocale(LC_MESSAGES, "C");
		errno = saved_errno;
		return;
	}
	char beside[4096];
	bindtextdomain(domain, locale_dir_beside_program(beside, sizeof beside)
				       ? beside
				       : TIMES_TABLE_LOCALEDIR);
	errno = saved_errno;
}

// An empty translation is never one: gettext gives it for a catalog cut
// short before its translations, whose strings then lie past its end.
const char *translated(const char *text)
{
	if (in_english)
		return text;
	const char *translation = dgettext(domain, text);
	return translation[0] != '\0' ? translation : text;
}
