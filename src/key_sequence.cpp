#include "key_sequence.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include <langinfo.h>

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

bool is_parameter(unsigned char c)
{
	return c >= 0x30 && c <= 0x3f;
}

bool is_final(unsigned char c)
{
	return c >= 0x40 && c <= 0x7e;
}

bool utf8_character_is_whole(const unsigned char *key, std::size_t n)
{
	std::size_t length = utf8_length(key[0]);
	for (std::size_t i = 1; i < n; i++)
		if (!is_continuation(key[i]))
			return true; // a broken character ends where it breaks
	return n >= length;
}

// mbrlen tells an unfinished character by (size_t)-2. A byte that can
// start no character is one of its own, and a broken one ends where it
// breaks, as in UTF-8.
bool locale_character_is_whole(const unsigned char *key, std::size_t n)
{
	std::mbstate_t state{};
	return std::mbrlen(reinterpret_cast<const char *>(key), n, &state) !=
	       static_cast<std::size_t>(-2);
}

bool character_is_whole(const unsigned char *key, std::size_t n, Encoding encoding)
{
	switch (encoding) {
	case Encoding::single_byte:
		return true;
	case Encoding::multibyte:
		return locale_character_is_whole(key, n);
	case Encoding::utf8:
		break;
	}
	return utf8_character_is_whole(key, n);
}

bool is_utf8(const char *codeset)
{
	return std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf-8") == 0 ||
	       std::strcmp(codeset, "UTF8") == 0 || std::strcmp(codeset, "utf8") == 0;
}

} // namespace

Encoding key_encoding()
{
	const char *name = std::setlocale(LC_CTYPE, nullptr);
	if (name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0)
		return Encoding::utf8;
	if (is_utf8(nl_langinfo(CODESET)))
		return Encoding::utf8;
	return MB_CUR_MAX == 1 ? Encoding::single_byte : Encoding::multibyte;
}

bool key_is_whole(const unsigned char *key, std::size_t n, Encoding encoding)
{
	if (n == 0)
		return false;
	if (key[0] != esc)
		return character_is_whole(key, n, encoding);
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
	case 'O': // single shift: parameters, as some terminals send, then one more byte
		for (std::size_t i = 2; i < n; i++)
			if (!is_parameter(key[i]))
				return true;
		return false;
	default: // Alt and a key
		return key_is_whole(key + 1, n - 1, encoding);
	}
}
