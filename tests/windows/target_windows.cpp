#include "target.h"

// The command interpreter's pause prompts on standard output, wherever that
// goes, and ends no line of its own.
const bool on_windows = true;
const char *const line_end = "\r\n";
const char *const wait_output_off_terminal = "Press any key to continue... ";
const char *const prompt_start = "Press any key to continue";
