// Where the translation tests find what they use. The program's build
// writes the values into locale_paths.cpp in its own folder.
#pragma once

extern const char installed_program[];
extern const char installed_catalogs[];
extern const char installed_bindir[];
extern const char installed_localedir[];
extern const char po_dir[];
extern const char test_locales[];
// What runs the installed program here, before its path: nothing for a
// native program.
extern const char *const emulator[];
// Whether the tests' own C library is the program's, so that what a case
// rests on can be probed in the test's process.
extern const bool probes_see_the_programs_c_library;
