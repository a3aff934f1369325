# Linux on x86_64 with musl, built with zig. This machine runs the result
# itself, so the build is not a cross build: the tests run as they do
# natively.
set(zig_target x86_64-linux-musl)
include(${CMAKE_CURRENT_LIST_DIR}/Zig.cmake)
# The .tar.gz is named by the target: times-table-VERSION-${zig_target}.tar.gz.
set(TIMES_TABLE_PACKAGE_SYSTEM ${zig_target})
# What `file` reads the program as.
set(TIMES_TABLE_FILE_TYPE "x86-64.*, static-pie linked")
# musl as a shared library, for the dynamically linked build the tests
# preload libraries into; Debian's musl package installs it.
set(TIMES_TABLE_MUSL_LIBC /lib/x86_64-linux-musl/libc.so)
set(TIMES_TABLE_MUSL_PACKAGE musl)
# The machine's own binutils: objcopy takes the compilers' version strings
# out of the program, and CPack strips it with strip.
find_program(CMAKE_OBJCOPY objcopy)
find_program(CMAKE_STRIP strip)
# zig's clang writes debug information by default, and the C and C++
# libraries in zig's cache hold the folder they were first built in. The
# optimised program goes without it, so that two builds in two places give
# the same bytes.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-Wl,--strip-debug")
