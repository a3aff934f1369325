#ifndef TIMES_TABLE_KEY_SEQUENCE_H
#define TIMES_TABLE_KEY_SEQUENCE_H

#include <cstddef>

// The most bytes one key is taken to send.
constexpr std::size_t max_key_length = 16;

// Whether the n bytes at key, the first of them the first byte a key sent,
// make that key whole: a plain byte, a UTF-8 character, or an escape
// sequence such as a cursor or function key sends, Alt before any of them.
// A lone escape is never whole; only a pause after it tells it apart from
// the start of a sequence.
bool key_is_whole(const unsigned char *key, std::size_t n);

#endif
