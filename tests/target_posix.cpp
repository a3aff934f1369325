#include "target.h"

const bool on_windows = false;
const char *const line_end = "\n";
const char *const wait_output_off_terminal = "";
const char *const prompt_start = "Press any key to continue . . . ";
