#include <clocale>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "case_name.h"
#include "key_sequence.h"

namespace {

// Each key as a terminal sends it; every shorter start of it must be taken
// for unfinished, and the whole of it for whole.
struct Key {
	const char *name;
	std::string bytes;
	Encoding encoding = Encoding::utf8;
	friend void PrintTo(const Key &c, std::ostream *os) { *os << c.name; }
};

class WholeKey : public testing::TestWithParam<Key> {};

TEST_P(WholeKey, IsWholeExactlyAtItsLastByte)
{
	const std::string &k = GetParam().bytes;
	Encoding e = GetParam().encoding;
	auto bytes = reinterpret_cast<const unsigned char *>(k.data());
	for (std::size_t n = 1; n < k.size(); n++)
		EXPECT_FALSE(key_is_whole(bytes, n, e)) << n << " of " << k.size();
	EXPECT_TRUE(key_is_whole(bytes, k.size(), e));
}

INSTANTIATE_TEST_SUITE_P(, WholeKey,
			 testing::Values(Key{"Letter", "q"}, Key{"Enter", "\r"},
					 Key{"Delete", "\x7f"}, Key{"TwoByteLetter", "\xc3\xbc"},
					 Key{"ThreeByteSign", "\xe2\x82\xac"},
					 Key{"FourByteSymbol", "\xf0\x9f\x98\x80"},
					 Key{"Up", "\x1b[A"}, Key{"UpInApplicationMode", "\x1bOA"},
					 Key{"ShiftF1InSingleShift", "\x1bO2P"},
					 Key{"ShiftF1InSingleShiftWithTwoParameters", "\x1bO1;2P"},
					 Key{"F5", "\x1b[15~"}, Key{"ShiftF5", "\x1b[15;2~"},
					 Key{"ControlRight", "\x1b[1;5C"},
					 Key{"LinuxConsoleF1", "\x1b[[A"}, Key{"AltX", "\x1bx"},
					 Key{"AltUp", "\x1b\x1b[A"},
					 Key{"AltLetter", "\x1b\xc3\xa4"},
					 // In a single-byte encoding such as Latin-1, every byte is
					 // a character, whatever it would start in UTF-8.
					 Key{"Latin1Letter", "\xe9", Encoding::single_byte},
					 Key{"Latin1AltLetter", "\x1b\xe4", Encoding::single_byte},
					 Key{"Latin1Up", "\x1b[A", Encoding::single_byte}),
			 CaseName());

// Each rule's edge, one byte from where the rule would give another length.
INSTANTIATE_TEST_SUITE_P(AtAnEdge, WholeKey,
			 testing::Values(
				 // The lowest final byte of a control sequence.
				 Key{"SequenceEndingInAt", "\x1b[2@"},
				 // The lowest and the highest lead of each length: U+00A0,
				 // U+07FF, U+0800, U+10FFFF.
				 Key{"LowestTwoByteLead", "\xc2\xa0"},
				 Key{"HighestTwoByteLead", "\xdf\xbf"},
				 Key{"LowestThreeByteLead", "\xe0\xa0\x80"},
				 Key{"HighestFourByteLead", "\xf4\x8f\xbf\xbf"},
				 // The highest lead of a three-byte character: U+FF21.
				 Key{"FullwidthLetter", "\xef\xbc\xa1"},
				 // 0xF5 and above start no character.
				 Key{"NoLeadF5", "\xf5"},
				 // 0xC0 and 0xC1 start no character: each is a byte of its own.
				 Key{"NoLeadC1", "\xc1"},
				 // A broken character ends where it breaks, also at a byte that
				 // would lead another.
				 Key{"BrokenByALetter", "\xe2\x61"},
				 Key{"BrokenByALead", "\xe2\xc3"}),
			 CaseName());

// The encoding that the locale gives, not one that the test names. In a
// UTF-8 locale a key is cut by the UTF-8 rules, not by mbrlen, whose rules
// differ on malformed bytes: glibc takes F5 for the lead of four bytes,
// and a strict C library, as musl, finds E0 80 80 broken at its second
// byte. The C locale says nothing of an encoding, and is taken to be UTF-8
// too.
struct InALocale {
	const char *name;
	std::vector<const char *> locales; // the first that the system has
	std::string bytes;
	friend void PrintTo(const InALocale &c, std::ostream *os) { *os << c.name; }
};

class KeyInALocale : public testing::TestWithParam<InALocale> {};

TEST_P(KeyInALocale, IsWholeExactlyAtItsLastByte)
{
	std::string was = std::setlocale(LC_CTYPE, nullptr);
	const char *found = nullptr;
	for (const char *name : GetParam().locales)
		if (found == nullptr && std::setlocale(LC_CTYPE, name) != nullptr)
			found = name;
	if (found == nullptr)
		GTEST_SKIP() << "no such locale here";
	// Still in the locale: mbrlen reads it.
	Encoding e = key_encoding();
	const std::string &k = GetParam().bytes;
	auto bytes = reinterpret_cast<const unsigned char *>(k.data());
	for (std::size_t n = 1; n < k.size(); n++)
		EXPECT_FALSE(key_is_whole(bytes, n, e))
			<< n << " of " << k.size() << " in " << found;
	EXPECT_TRUE(key_is_whole(bytes, k.size(), e)) << "in " << found;
	std::setlocale(LC_CTYPE, was.c_str());
}

INSTANTIATE_TEST_SUITE_P(
	, KeyInALocale,
	testing::Values(
		InALocale{"MalformedInUtf8", {"C.UTF-8", "C.utf8", "en_US.UTF-8"}, "\xe0\x80\x80"},
		InALocale{"NoLeadF5InUtf8", {"C.UTF-8", "C.utf8", "en_US.UTF-8"}, "\xf5"},
		InALocale{"TwoByteLetterInC", {"C"}, "\xc3\xbc"},
		InALocale{"TwoByteLetterInPosix", {"POSIX"}, "\xc3\xbc"}),
	CaseName());

TEST(KeySequence, LoneEscapeIsNeverWhole)
{
	const unsigned char esc[] = {0x1b};
	EXPECT_FALSE(key_is_whole(esc, 1, Encoding::utf8));
}

} // namespace
