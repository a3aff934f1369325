# Linux on 64-bit ARM with musl, cross-compiled with zig. The result runs
# here under qemu's user-mode emulator; linked statically, it needs no root
# of its own for a dynamic loader.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(zig_target aarch64-linux-musl)
include(${CMAKE_CURRENT_LIST_DIR}/Zig.cmake)
# The .tar.gz is named by the target: times-table-VERSION-${zig_target}.tar.gz.
set(TIMES_TABLE_PACKAGE_SYSTEM ${zig_target})
# What `file` reads the program as.
set(TIMES_TABLE_FILE_TYPE "ARM aarch64.*, static-pie linked")

# The binutils of Debian's aarch64 cross compiler: objcopy takes the
# compilers' version strings out of the program, and CPack strips it with
# strip.
find_program(CMAKE_OBJCOPY aarch64-linux-gnu-objcopy)
find_program(CMAKE_STRIP aarch64-linux-gnu-strip)
if(NOT CMAKE_STRIP)
	message(FATAL_ERROR "Building for Linux on arm64 needs aarch64-linux-gnu-strip. "
		"On Debian: apt-get install binutils-aarch64-linux-gnu")
endif()

find_program(TIMES_TABLE_QEMU qemu-aarch64)
if(TIMES_TABLE_QEMU)
	set(CMAKE_CROSSCOMPILING_EMULATOR ${TIMES_TABLE_QEMU})
endif()
# musl as a shared library, for the dynamically linked build the tests
# preload libraries into; Debian's musl package for arm64 installs it, and
# its dynamic loader, where qemu finds it.
set(TIMES_TABLE_MUSL_LIBC /lib/aarch64-linux-musl/libc.so)
set(TIMES_TABLE_MUSL_PACKAGE musl:arm64)
# zig's clang writes debug information by default, and the C and C++
# libraries in zig's cache hold the folder they were first built in. The
# optimised program goes without it, so that two builds in two places give
# the same bytes.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-Wl,--strip-debug")
