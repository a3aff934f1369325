// The prompt and the error message in the user's language, from the
// catalogs of a copy of the program installed under a prefix of its own,
// in locales compiled for the tests. Standard output never changes.

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <iconv.h>
#include <libintl.h>
#include <locale.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "case_name.h"
#include "child.h"
#include "files.h"
#include "locale_paths.h"
#include "target.h"
#include "terminal_fixture.h"

namespace {

// The English texts are the msgids their translations are found by. The
// prompt's is prompt_start, which on POSIX is all of it.
const std::string write_error = "write error";

// The translation of msgid in po/LANG.po: the msgstr after it, on one line.
std::string translation(const std::string &lang, const std::string &msgid)
{
	std::ifstream po(std::string(po_dir) + "/" + lang + ".po");
	std::string line;
	bool found = false;
	while (std::getline(po, line)) {
		if (line == "msgid \"" + msgid + "\"")
			found = true;
		else if (found && line.starts_with("msgstr \"") && line.ends_with("\""))
			return line.substr(8, line.size() - 9);
	}
	ADD_FAILURE() << "no translation of \"" << msgid << "\" in " << lang << ".po";
	return "";
}

std::string to_latin1(const std::string &utf8)
{
	iconv_t cd = iconv_open("ISO-8859-1", "UTF-8");
	std::string in = utf8, out(utf8.size(), '\0');
	char *from = in.data(), *to = out.data();
	std::size_t left = in.size(), room = out.size();
	if (cd == reinterpret_cast<iconv_t>(-1) || iconv(cd, &from, &left, &to, &room) != 0)
		ADD_FAILURE() << "iconv: " << std::strerror(errno);
	if (cd != reinterpret_cast<iconv_t>(-1))
		iconv_close(cd);
	out.resize(out.size() - room);
	return out;
}

// Every setting that chooses a language cleared, then the case's own, and
// the test locales the only ones there are.
std::vector<std::string> locale_settings(const std::vector<std::string> &own)
{
	std::vector<std::string> env = {
		"LANGUAGE=", "LC_ALL=", "LC_MESSAGES=",
		"LC_CTYPE=", "LANG=",   std::string("LOCPATH=") + test_locales};
	env.insert(env.end(), own.begin(), own.end());
	return env;
}

// The command that runs a copy of the program: its path, after the
// emulator where it runs under one.
std::vector<std::string> command_for(const std::string &program)
{
	std::vector<std::string> words;
	for (const char *const *w = emulator; *w != nullptr; w++)
		words.emplace_back(*w);
	words.push_back(program);
	return words;
}

// What a case rests on that not every C library does. Natively the tests'
// own C library is the program's, so each is probed here, in the test's
// process, with the test locales.
enum class RestsOn {
	nothing,
	latin1,            // a locale in ISO-8859-1; musl's are all UTF-8
	language_variable, // LANGUAGE before the locale; musl reads no LANGUAGE
	installed_only,    // messages only in a locale that is installed; musl takes any name
};

// Whether bytes are one character in the test locale, as a program that
// took it up reads them. musl has no locale in any other encoding than
// UTF-8, whatever a locale's name says.
bool one_character(const char *locale, const std::string &bytes)
{
	setenv("LOCPATH", test_locales, 1);
	locale_t taken = newlocale(LC_CTYPE_MASK, locale, static_cast<locale_t>(0));
	if (taken == static_cast<locale_t>(0))
		return false;
	locale_t old = uselocale(taken);
	std::mbstate_t state{};
	std::size_t n = std::mbrtowc(nullptr, bytes.data(), bytes.size(), &state);
	uselocale(old);
	freelocale(taken);
	return n == bytes.size();
}

// The prompt as this C library's gettext gives it from the installed
// catalogs, with LANGUAGE set to language and messages in locale; empty
// where no locale of that name can be taken up.
std::string prompt_here(const char *language, const char *locale)
{
	setenv("LOCPATH", test_locales, 1);
	setenv("LANGUAGE", language, 1);
	std::string prompt;
	if (std::setlocale(LC_MESSAGES, locale) != nullptr) {
		bindtextdomain("times-table", installed_catalogs);
		// As the catalog has it, whatever this process's own encoding.
		bind_textdomain_codeset("times-table", "UTF-8");
		prompt = dgettext("times-table", prompt_start);
	}
	std::setlocale(LC_MESSAGES, "C");
	unsetenv("LANGUAGE");
	return prompt;
}

// Whether probe returns true, run in a child of the test: the locale it
// takes up and the catalogs it reads stay there, and so does what the C
// library keeps of them, which a leak checker would blame on the test.
template <class Probe> bool in_a_child(Probe probe)
{
	// Under an emulator, this process's answer is not the program's.
	EXPECT_TRUE(probes_see_the_programs_c_library)
		<< "a case that probes the C library here runs with a program under an emulator";
	std::fflush(nullptr);
	pid_t pid = fork();
	if (pid == 0)
		_exit(probe() ? 0 : 1);
	int status = 0;
	return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
	       WEXITSTATUS(status) == 0;
}

// Why this C library cannot show what the case rests on; empty if it can.
std::string unsupported(RestsOn what)
{
	switch (what) {
	case RestsOn::nothing:
		break;
	case RestsOn::latin1:
		if (!in_a_child([] { return one_character("de_DE.ISO-8859-1", "\xe9"); }))
			return "this C library has no locale in ISO-8859-1: in de_DE.ISO-8859-1, "
			       "\\xe9 is not one character";
		break;
	case RestsOn::language_variable: {
		std::string french = translation("fr", prompt_start);
		if (!in_a_child([&french] { return prompt_here("fr", "de_DE.UTF-8") == french; }))
			return "this C library's gettext takes no LANGUAGE before the locale";
		break;
	}
	case RestsOn::installed_only:
		if (!in_a_child([] { return prompt_here("", "it_IT.UTF-8").empty(); }))
			return "this C library takes up it_IT.UTF-8 for messages, which is not "
			       "installed";
		break;
	}
	return "";
}

struct Language {
	const char *name;
	std::vector<std::string> env;
	const char *catalog; // the .po the prompt comes from; empty for English
	RestsOn rests_on = RestsOn::nothing;
	friend void PrintTo(const Language &c, std::ostream *os) { *os << c.name; }
};

class InALocale : public Terminal {
	void TearDown() override
	{
		Terminal::TearDown();
		if (!root.empty()) {
			std::error_code failed;
			std::filesystem::remove_all(root, failed);
			EXPECT_FALSE(failed) << root << ": " << failed.message();
		}
	}

      protected:
	// A new folder of the test's own, removed at its end.
	void make_scratch_folder()
	{
		char folder[] = "/tmp/times-table-test-XXXXXX";
		ASSERT_NE(mkdtemp(folder), nullptr);
		root = folder;
	}

	// Runs program on the terminal, its output to a file: the prompt must be
	// expected, alone on the screen, and one key must end the run with the
	// table and status 0.
	void shows(const std::string &program, const std::vector<std::string> &env,
		   const std::string &expected)
	{
		Options o = options();
		o.command = command_for(program);
		o.env = env;
		o.out = {Stream::capture};
		Child child(o);
		ASSERT_TRUE(pty.read_until(expected)) << pty.screen();
		pty.type("k");
		EXPECT_PRED1(testing::ExitedWithCode(0), child.wait());
		EXPECT_TRUE(pty.read_until(expected + "\r\n", 1s));
		EXPECT_EQ(pty.screen(), expected + "\r\n");
		EXPECT_EQ(child.out(), expected_table());
		EXPECT_TRUE(modes_as_before());
	}

	std::string root;
};

class Prompt : public InALocale, public testing::WithParamInterface<Language> {};

TEST_P(Prompt, IsInTheLocalesLanguageAndEncoding)
{
	const Language &l = GetParam();
	if (std::string why = unsupported(l.rests_on); !why.empty())
		GTEST_SKIP() << why;
	std::string expected =
		l.catalog[0] == '\0' ? prompt_start : translation(l.catalog, prompt_start);
	if (l.rests_on == RestsOn::latin1)
		expected = to_latin1(expected);
	shows(installed_program, locale_settings(l.env), expected);
}

INSTANTIATE_TEST_SUITE_P(
	, Prompt,
	testing::Values(
		Language{"German", {"LANG=de_DE.UTF-8"}, "de"},
		Language{"French", {"LANG=fr_FR.UTF-8"}, "fr"},
		Language{"SimplifiedChinese", {"LANG=zh_CN.UTF-8"}, "zh_CN"},
		Language{"Japanese", {"LANG=ja_JP.UTF-8"}, "ja"},
		Language{"GermanInLatin1", {"LANG=de_DE.ISO-8859-1"}, "de", RestsOn::latin1},
		Language{"LanguageBeforeLang",
			 {"LANG=de_DE.UTF-8", "LANGUAGE=fr"},
			 "fr",
			 RestsOn::language_variable},
		Language{"LanguageBeforeLcAll",
			 {"LC_ALL=de_DE.UTF-8", "LANGUAGE=fr"},
			 "fr",
			 RestsOn::language_variable},
		Language{"LcAllBeforeLang", {"LANG=de_DE.UTF-8", "LC_ALL=fr_FR.UTF-8"}, "fr"},
		Language{"LcMessagesBeforeLang",
			 {"LANG=de_DE.UTF-8", "LC_MESSAGES=fr_FR.UTF-8"},
			 "fr"},
		Language{"LcAllBeforeLcMessages",
			 {"LC_MESSAGES=de_DE.UTF-8", "LC_ALL=fr_FR.UTF-8"},
			 "fr"},
		Language{"C", {"LANG=C"}, ""}, Language{"Posix", {"LANG=POSIX"}, ""},
		Language{"LanguageWithoutALocale", {"LANGUAGE=fr"}, ""},
		Language{"LocaleNotInstalled", {"LANG=it_IT.UTF-8"}, "", RestsOn::installed_only}),
	CaseName());

// One character in the locale's encoding, then at once a letter: the
// character ends the wait, and the letter is left for whoever reads next.
// The messages stay in English, so that the prompt is known.
struct Character {
	const char *name;
	const char *locale;
	std::string bytes;
	friend void PrintTo(const Character &c, std::ostream *os) { *os << c.name; }
};

class OneCharacter : public InALocale, public testing::WithParamInterface<Character> {};

TEST_P(OneCharacter, IsAllThatIsTakenInTheLocalesEncoding)
{
	const Character &c = GetParam();
	if (!in_a_child([&c] { return one_character(c.locale, c.bytes); }))
		GTEST_SKIP() << "this C library has no such encoding: in " << c.locale
			     << ", the bytes are not one character";
	Options o = options();
	o.command = command_for(installed_program);
	o.env = locale_settings({std::string("LANG=") + GetParam().locale, "LC_MESSAGES=C"});
	auto child = waiting(o);
	ASSERT_TRUE(child);
	pty.type(GetParam().bytes + "a");
	EXPECT_PRED1(testing::ExitedWithCode(0), child->wait());
	EXPECT_EQ(pty.unread_input(), 1);
	EXPECT_TRUE(modes_as_before());
}

INSTANTIATE_TEST_SUITE_P(, OneCharacter,
			 testing::Values(Character{"Big5", "zh_TW.BIG5", "\xa4\xa4"},     // 中
					 Character{"EucJp", "ja_JP.EUC-JP", "\xa4\xa2"},  // あ
					 Character{"Latin1", "de_DE.ISO-8859-1", "\xe9"}, // é
					 Character{"Utf8", "de_DE.UTF-8", "\xc3\xbc"}),   // ü
			 CaseName());

// What strerror gives for err in a process with the settings in env, as
// the program has them: the C library's own translation, where the system
// has its catalogs, in the locale's encoding.
std::string strerror_with(const std::vector<std::string> &env, int err)
{
	EXPECT_TRUE(probes_see_the_programs_c_library)
		<< "a case that asks the C library here runs with a program under an emulator";
	int p[2];
	if (pipe(p) != 0) {
		ADD_FAILURE() << "pipe: " << std::strerror(errno);
		return "";
	}
	std::fflush(nullptr);
	pid_t pid = fork();
	if (pid == 0) {
		for (const std::string &setting : env)
			putenv(strdup(setting.c_str()));
		std::setlocale(LC_ALL, "");
		const char *text = std::strerror(err);
		_exit(write(p[1], text, std::strlen(text)) >= 0 ? 0 : 1);
	}
	close(p[1]);
	std::string text;
	char buffer[256];
	for (ssize_t n; (n = read(p[0], buffer, sizeof buffer)) > 0;)
		text.append(buffer, static_cast<std::size_t>(n));
	close(p[0]);
	waitpid(pid, nullptr, 0);
	return text;
}

// The whole message, every byte of it: a translation with letters past
// ASCII, as French has, keeps them in the locale's encoding.
class WriteErrorIn : public testing::TestWithParam<Language> {};

TEST_P(WriteErrorIn, IsReportedInTheLocalesLanguage)
{
	int full = open_full_device();
	if (full < 0)
		GTEST_SKIP() << "no /dev/full here";
	const Language &l = GetParam();
	Options o;
	o.command = command_for(installed_program);
	o.env = locale_settings(l.env);
	o.out = Stream::of(full);
	Result r = run(o);
	close(full);
	EXPECT_PRED1(testing::ExitedWithCode(1), r.status);
	EXPECT_EQ(r.err, "times-table: " + translation(l.catalog, write_error) + ": " +
				 strerror_with(o.env, ENOSPC) + "\n");
}

INSTANTIATE_TEST_SUITE_P(, WriteErrorIn,
			 testing::Values(Language{"German", {"LANG=de_DE.UTF-8"}, "de"},
					 Language{"French", {"LANG=fr_FR.UTF-8"}, "fr"}),
			 CaseName());

// A copy of the program in a folder of its own, with a German catalog
// beside it that is missing, cut short, or garbage after a catalog's magic
// number.
struct Catalog {
	const char *name;
	enum { missing, truncated, garbage } state;
	friend void PrintTo(const Catalog &c, std::ostream *os) { *os << c.name; }
};

class BrokenGermanCatalog : public InALocale, public testing::WithParamInterface<Catalog> {};

// Writes text to path, in a mode.
void write_file(const std::string &path, const std::string &text, mode_t mode)
{
	int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
	ASSERT_GE(fd, 0) << path << ": " << std::strerror(errno);
	ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
	close(fd);
}

TEST_P(BrokenGermanCatalog, GivesTheEnglishPrompt)
{
	ASSERT_NO_FATAL_FAILURE(make_scratch_folder());
	std::string bin = root + "/" + installed_bindir;
	std::string messages = root + "/" + installed_localedir + "/de/LC_MESSAGES";
	for (const std::string &folder : {bin, messages}) {
		std::error_code failed;
		std::filesystem::create_directories(folder, failed);
		ASSERT_FALSE(failed) << folder << ": " << failed.message();
	}
	write_file(bin + "/times-table", contents(installed_program), 0755);

	std::string good =
		contents(std::string(installed_catalogs) + "/de/LC_MESSAGES/times-table.mo");
	ASSERT_GT(good.size(), 64u);
	if (GetParam().state == Catalog::truncated)
		write_file(messages + "/times-table.mo", good.substr(0, good.size() / 2), 0644);
	else if (GetParam().state == Catalog::garbage)
		write_file(messages + "/times-table.mo",
			   good.substr(0, 4) + std::string(good.size() - 4, '\xff'), 0644);
	shows(bin + "/times-table", locale_settings({"LANG=de_DE.UTF-8"}), prompt_start);
}

INSTANTIATE_TEST_SUITE_P(, BrokenGermanCatalog,
			 testing::Values(Catalog{"Missing", Catalog::missing},
					 Catalog{"Truncated", Catalog::truncated},
					 Catalog{"Garbage", Catalog::garbage}),
			 CaseName());

// A locale whose files are FIFOs that nobody writes: a program that takes
// the locale up blocks in opening the first it reads. One that will not
// wait must never look at the locale.
struct Look {
	const char *name;
	bool terminal_input;
	bool output_to_a_pipe;
	bool looks; // whether the run takes the locale up
	friend void PrintTo(const Look &c, std::ostream *os) { *os << c.name; }
};

class LocaleLookedAt : public InALocale, public testing::WithParamInterface<Look> {};

TEST_P(LocaleLookedAt, OnlyWhenTheProgramWillPrompt)
{
	const Look &l = GetParam();
	ASSERT_NO_FATAL_FAILURE(make_scratch_folder());
	ASSERT_EQ(mkdir((root + "/de_DE.UTF-8").c_str(), 0755), 0);
	for (const char *category : {"LC_ADDRESS", "LC_COLLATE", "LC_CTYPE", "LC_IDENTIFICATION",
				     "LC_MEASUREMENT", "LC_MESSAGES", "LC_MONETARY", "LC_NAME",
				     "LC_NUMERIC", "LC_PAPER", "LC_TELEPHONE", "LC_TIME"})
		ASSERT_EQ(mkfifo((root + "/de_DE.UTF-8/" + category).c_str(), 0644), 0);

	int ends[2] = {-1, -1};
	ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
	Options o = options();
	o.command = command_for(installed_program);
	o.env = locale_settings({"LANG=de_DE.UTF-8", "LOCPATH=" + root});
	o.in = {l.terminal_input ? Stream::terminal : Stream::null};
	o.out = l.output_to_a_pipe ? Stream::of(ends[1]) : Stream{Stream::capture};
	Child child(o);
	close(ends[1]);
	auto status = child.wait_for(l.looks ? 500ms : 5s);
	close(ends[0]);
	if (l.looks) {
		EXPECT_FALSE(status) << "the locale was not taken up";
		EXPECT_EQ(pty.screen(), "");
	} else {
		ASSERT_TRUE(status) << "blocked in taking the locale up";
		EXPECT_PRED1(testing::ExitedWithCode(0), *status);
	}
}

INSTANTIATE_TEST_SUITE_P(, LocaleLookedAt,
			 testing::Values(Look{"NotAtEndOfFile", false, false, false},
					 Look{"NotWithOutputToAReader", true, true, false},
					 Look{"BeforeThePrompt", true, false, true}),
			 CaseName());

} // namespace
