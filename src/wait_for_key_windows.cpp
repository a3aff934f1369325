#include <cstdlib>

#include "wait_for_key.h"

// The command interpreter's own "pause" does the waiting. Its result is of no
// use: when no interpreter can be started there is nobody to wait for.
void wait_for_key()
{
	(void)std::system("pause");
}
