// How to run the program under test, and what the tests may use beside
// it. The build writes the values, for the platform and the preset, into
// program_settings.cpp in its own folder, so that every other file of the
// tests is the same in every build of them for this machine.
#pragma once

// The command that runs the program, emulator first.
extern const char *const program_command[];
// The command that runs the program with a library preloaded into it.
extern const char *const preload_command[];
extern const char *const program_environment[];
extern const char golden_table[];
extern const char objdump[];
// The setting that makes the program fault in its wait, empty where none can.
extern const char fault_setting[];
// The setting that preloads raise_at_call.cpp into the program, empty where
// nothing can be.
extern const char raise_setting[];
// Runs a program that tells which signal reaches it, where the program
// runs under an emulator.
extern const char *const signal_probe[];
extern const char less_program[];
// The program is compiled with POSIX.1-2008 alone in view, and sees none
// of the C library's other names.
extern const bool program_in_strict_posix;
// The program learns of a pending stop without taking it, and leaves the
// stop to the system.
extern const bool program_sees_pending_stops;
// The program runs under an emulator, whose timing is not the system's.
extern const bool program_under_an_emulator;
