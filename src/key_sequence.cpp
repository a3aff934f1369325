#include "key_sequence.h"

namespace {

constexpr unsigned char esc = 0x1b;

// The length of the UTF-8 character that starts with lead; 1 for anything
// that cannot start one.
std::size_t utf8_length(unsigned char lead)
{
	if (lead >= 0xc2 && lead <= 0xdf)
		return 2;
	if (lead >= 0xe0 && lead <= 0xef)
		return 3;
	if (lead >= 0xf0 && lead <= 0xf4)
		return 4;
	return 1;
}

bool is_continuation(unsigned char c)
{
	return (c & 0xc0) == 0x80;
}

bool is_final(unsigned char c)
{
	return c >= 0x40 && c <= 0x7e;
}

} // namespace

bool key_is_whole(const unsigned char *key, std::size_t n)
{
	if (n == 0)
		return false;
	if (key[0] != esc) {
		std::size_t length = utf8_length(key[0]);
		for (std::size_t i = 1; i < n; i++)
			if (!is_continuation(key[i]))
				return true; // a broken character ends where it breaks
		return n >= length;
	}
	if (n == 1)
		return false;
	switch (key[1]) {
	case '[': // control sequence: parameters up to a final byte
		if (n == 2)
			return false;
		if (key[2] == '[') // the Linux console's function keys
			return n >= 4;
		for (std::size_t i = 2; i < n; i++)
			if (is_final(key[i]))
				return true;
		return false;
	case 'O': // single shift: one more byte
		return n >= 3;
	default: // Alt and a key
		return key_is_whole(key + 1, n - 1);
	}
}
