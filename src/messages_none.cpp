#include "messages.h"

// A build without translations: every text in English, the source language.

void speak_the_users_language() {}

const char *translated(const char *text)
{
	return text;
}
