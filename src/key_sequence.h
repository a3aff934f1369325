#ifndef TIMES_TABLE_KEY_SEQUENCE_H
#define TIMES_TABLE_KEY_SEQUENCE_H

#include <cstddef>

// The most bytes one key is taken to send.
constexpr std::size_t max_key_length = 16;

// How the bytes of one character are told apart.
enum class Encoding {
	utf8,        // by the UTF-8 rules
	single_byte, // each byte is a character
	multibyte,   // by mbrlen, under the current LC_CTYPE
};

// The encoding that keys come in under the current LC_CTYPE. The C and
// POSIX locales say nothing of it, and nearly every terminal sends UTF-8.
Encoding key_encoding();

// Whether the n bytes at key, the first of them the first byte a key sent,
// make that key whole: a plain byte, a character in the encoding, or an
// escape sequence such as a cursor or function key sends, Alt before any of
// them. A lone escape is never whole; only a pause after it tells it apart
// from the start of a sequence.
bool key_is_whole(const unsigned char *key, std::size_t n, Encoding encoding);

#endif
