# Cross-compiling for Linux on 64-bit RISC-V with Debian's cross compiler;
# the result runs here under qemu's user-mode emulator, with Debian's
# riscv64 C library as its root for the dynamic loader and the libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR riscv64)
# What `file` reads the program as.
set(TIMES_TABLE_FILE_TYPE "UCB RISC-V")

set(triplet riscv64-linux-gnu)
find_program(TIMES_TABLE_CROSS_CXX ${triplet}-g++)
if(NOT TIMES_TABLE_CROSS_CXX)
	message(FATAL_ERROR "Building for Linux on riscv64 needs the cross compiler ${triplet}-g++. "
		"On Debian: apt-get install g++-riscv64-linux-gnu")
endif()
set(CMAKE_CXX_COMPILER ${TIMES_TABLE_CROSS_CXX})

set(sysroot /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH ${sysroot})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(TIMES_TABLE_QEMU qemu-riscv64)
if(TIMES_TABLE_QEMU)
	set(CMAKE_CROSSCOMPILING_EMULATOR ${TIMES_TABLE_QEMU} -L ${sysroot})
endif()

# Debian 12 has no C library for riscv64 to install beside this machine's,
# only the cross compiler's copy, libc6-riscv64-cross, in the root above.
# dpkg-shlibdeps finds the library there, and takes the .deb's dependency
# from that package's shlibs file: libc6:riscv64, at the version it names.
set(TIMES_TABLE_SHLIBS_DIRS ${sysroot}/lib)
