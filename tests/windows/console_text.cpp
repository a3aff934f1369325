// console-text NAME: writes to standard output the text that the console
// window of the running program NAME, as times-table.exe, shows: each line
// of the window's part of the screen buffer, its trailing blanks cut, up to
// the line that holds the cursor. A Windows program: it attaches to that
// console, as only a process on the same system can.

#include <cstdio>

#include <windows.h>

#include <tlhelp32.h>

namespace {

// The id of a running process whose program is named name, or 0.
DWORD process_named(const char *name)
{
	HANDLE all = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
	if (all == INVALID_HANDLE_VALUE)
		return 0;
	PROCESSENTRY32 entry;
	entry.dwSize = sizeof entry;
	DWORD found = 0;
	for (BOOL more = Process32First(all, &entry); more && found == 0;
	     more = Process32Next(all, &entry))
		if (lstrcmpiA(entry.szExeFile, name) == 0)
			found = entry.th32ProcessID;
	CloseHandle(all);
	return found;
}

int fail(const char *what)
{
	std::fprintf(stderr, "console-text: %s: error %lu\n", what, GetLastError());
	return 1;
}

} // namespace

int main(int argc, char **argv)
{
	if (argc != 2) {
		std::fprintf(stderr, "usage: console-text NAME\n");
		return 2;
	}
	// Taken before this process joins the other console, which has
	// standard handles of its own.
	HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
	DWORD pid = process_named(argv[1]);
	if (pid == 0)
		return fail("no such process");
	FreeConsole(); // one console at most: any of its own goes
	if (!AttachConsole(pid))
		return fail("AttachConsole");
	HANDLE screen =
		CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
			    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
	CONSOLE_SCREEN_BUFFER_INFO info;
	if (screen == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(screen, &info))
		return fail("the screen buffer");

	static char text[200 * 256];
	DWORD used = 0;
	SHORT left = info.srWindow.Left;
	DWORD width = static_cast<DWORD>(info.srWindow.Right - left + 1);
	SHORT last = info.srWindow.Bottom < info.dwCursorPosition.Y ? info.srWindow.Bottom
								    : info.dwCursorPosition.Y;
	for (SHORT y = info.srWindow.Top; y <= last && used + width + 1 <= sizeof text; y++) {
		DWORD n = 0;
		if (!ReadConsoleOutputCharacterA(screen, text + used, width, COORD{left, y}, &n))
			return fail("ReadConsoleOutputCharacter");
		while (n > 0 && text[used + n - 1] == ' ')
			n--;
		used += n;
		text[used++] = '\n';
	}
	FreeConsole();
	DWORD written = 0;
	if (!WriteFile(out, text, used, &written, nullptr) || written != used)
		return fail("writing the text");
	return 0;
}
