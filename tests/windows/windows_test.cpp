// What only the Windows build does: its command interpreter may be missing,
// and its image must run on any 32-bit Windows console.

#include <cstdio>
#include <cstdlib>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "case_name.h"
#include "child.h"
#include "files.h"
#include "program.h"
#include "terminal_fixture.h"

namespace {

// The prefix the tests run in, and beside it the same without cmd.exe.
std::string prefix_without_a_command_interpreter()
{
	const char *prefix = std::getenv("WINEPREFIX");
	return std::string(prefix != nullptr ? prefix : "") + "-no-cmd";
}

TEST(NoCommandInterpreter, TheTableIsAllAndThereIsNoWait)
{
	int p[2];
	ASSERT_EQ(pipe(p), 0);
	Options o;
	o.env = {"WINEPREFIX=" + prefix_without_a_command_interpreter()};
	o.in = Stream::of(p[0]); // open and empty: a wait would not end
	Child child(o);
	close(p[0]);
	auto status = child.wait_for(30s);
	close(p[1]);
	ASSERT_TRUE(status) << "still waiting";
	EXPECT_PRED1(testing::ExitedWithCode(0), *status);
	EXPECT_EQ(child.out(), expected_table());
}

// Standard output to a file or a pipe, and the console as standard input:
// pause writes its prompt to standard output, after the table and with no
// line end of its own, and shows nothing on the screen. One key still ends
// the wait.
struct Output {
	const char *name;
	bool pipe;
	friend void PrintTo(const Output &c, std::ostream *os) { *os << c.name; }
};

class ConsoleInput : public Terminal, public testing::WithParamInterface<Output> {};

TEST_P(ConsoleInput, WithOutputElsewherePromptsThereAndShowsNothing)
{
	Options o = options();
	int p[2] = {-1, -1};
	if (GetParam().pipe) {
		ASSERT_EQ(pipe(p), 0);
		o.out = Stream::of(p[1]);
	} else {
		o.out = {Stream::capture}; // a file
	}
	Child child(o);
	std::string out;
	if (p[1] >= 0)
		close(p[1]);
	// What is in the output so far: all of the pipe that has come, or the file.
	auto read_out = [&] {
		if (p[0] < 0) {
			out = child.out();
			return;
		}
		char buf[512];
		while (readable_within(p[0], 0ms)) {
			ssize_t n = read(p[0], buf, sizeof buf);
			if (n <= 0)
				break;
			out.append(buf, static_cast<std::size_t>(n));
		}
	};
	const std::string output = expected_table() + wait_output_off_terminal;
	for (int i = 0; i < 3000 && out != output && !child.wait_for(0ms); i++) {
		std::this_thread::sleep_for(10ms);
		read_out();
	}
	EXPECT_EQ(out, output);
	EXPECT_FALSE(child.wait_for(500ms)) << "ended before any key";
	EXPECT_FALSE(pty.read_until(prompt_start, 100ms));
	EXPECT_EQ(pty.screen(), "");
	pty.type("k");
	EXPECT_PRED1(testing::ExitedWithCode(0), child.wait());
	read_out();
	EXPECT_EQ(out, output);
	if (p[0] >= 0)
		close(p[0]);
}

INSTANTIATE_TEST_SUITE_P(, ConsoleInput,
			 testing::Values(Output{"File", false}, Output{"Pipe", true}), CaseName());

// The headers and imports of the image, as objdump tells them.
std::string image_description()
{
	const char *exe = nullptr;
	for (const char *const *w = program_command; *w != nullptr; w++)
		exe = *w;
	std::string command = std::string(objdump) + " -p '" + exe + "'";
	std::FILE *p = popen(command.c_str(), "r");
	std::string text;
	if (p == nullptr)
		return text;
	char buf[4096];
	for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
		text.append(buf, n);
	pclose(p);
	return text;
}

// The functions the image imports, by the DLL each comes from. objdump
// lists each DLL's functions under its name, one a line with the name
// last, after a heading, and ends the list with an empty line.
std::map<std::string, std::set<std::string>> imports(const std::string &d)
{
	std::map<std::string, std::set<std::string>> by_dll;
	const std::string tag = "DLL Name: ";
	for (auto at = d.find(tag); at != std::string::npos; at = d.find(tag, at + 1)) {
		auto start = at + tag.size();
		auto end = d.find('\n', start);
		auto &functions = by_dll[d.substr(start, end - start)];
		end = d.find('\n', end + 1); // past the heading
		while (end != std::string::npos && end + 1 < d.size() && d[end + 1] != '\n') {
			start = end + 1;
			end = d.find('\n', start);
			std::string line = d.substr(start, end - start);
			functions.insert(line.substr(line.find_last_of(" \t") + 1));
		}
	}
	return by_dll;
}

TEST(Image, IsAPe32ConsoleProgramForX86NeedingOnlySystemLibraries)
{
	std::string d = image_description();
	EXPECT_NE(d.find("file format pei-i386"), std::string::npos) << d;
	EXPECT_NE(d.find("Magic\t\t\t010b\t(PE32)"), std::string::npos);
	EXPECT_NE(d.find("Subsystem\t\t00000003\t(Windows CUI)"), std::string::npos);
	EXPECT_NE(d.find("MajorSubsystemVersion\t4\n"), std::string::npos);
	EXPECT_NE(d.find("MinorSubsystemVersion\t0\n"), std::string::npos);

	std::set<std::string> dlls;
	for (const auto &[dll, functions] : imports(d))
		dlls.insert(dll);
	EXPECT_EQ(dlls, (std::set<std::string>{"KERNEL32.dll", "msvcrt.dll"}));
}

// The table goes through the C runtime's own printf, not through a
// formatter that MinGW links into the image.
TEST(Image, WritesTheTableWithMsvcrtsPrintf)
{
	std::string d = image_description();
	auto functions = imports(d)["msvcrt.dll"];
	EXPECT_TRUE(functions.contains("printf")) << d;
}

} // namespace
