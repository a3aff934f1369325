#include <ostream>
#include <string>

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
				 // The highest lead of a three-byte character: U+FF21.
				 Key{"FullwidthLetter", "\xef\xbc\xa1"},
				 // 0xC0 and 0xC1 start no character: each is a byte of its own.
				 Key{"NoLeadC1", "\xc1"},
				 // A broken character ends where it breaks, also at a byte that
				 // would lead another.
				 Key{"BrokenByALetter", "\xe2\x61"},
				 Key{"BrokenByALead", "\xe2\xc3"}),
			 CaseName());

TEST(KeySequence, LoneEscapeIsNeverWhole)
{
	const unsigned char esc[] = {0x1b};
	EXPECT_FALSE(key_is_whole(esc, 1, Encoding::utf8));
}

} // namespace
