#ifndef TIMES_TABLE_MESSAGES_H
#define TIMES_TABLE_MESSAGES_H

// Takes the user's locale from the environment and finds the program's
// message catalog. Nothing of the table depends on either, so it is called
// only once there is something to say, and it keeps errno as it was.
void speak_the_users_language();

// text in the user's language, where there is a translation of it; else as
// it stands.
const char *translated(const char *text);

#endif
