# Cross-compiling for Linux with one of Debian's cross compilers: included
# by the toolchain file of each such CPU, which sets triplet, Debian's name
# for the CPU (debian_cpu), CMAKE_SYSTEM_PROCESSOR, which also names qemu's
# user-mode emulator, and TIMES_TABLE_FILE_TYPE. The result runs here under
# that emulator, with Debian's C library for the CPU as its root for the
# dynamic loader and the libraries.
set(CMAKE_SYSTEM_NAME Linux)

find_program(TIMES_TABLE_CROSS_CXX ${triplet}-g++)
if(NOT TIMES_TABLE_CROSS_CXX)
	message(FATAL_ERROR "Building for Linux on ${debian_cpu} needs the cross compiler ${triplet}-g++. "
		"On Debian: apt-get install g++-${triplet}")
endif()
set(CMAKE_CXX_COMPILER ${TIMES_TABLE_CROSS_CXX})

set(sysroot /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH ${sysroot})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(TIMES_TABLE_QEMU qemu-${CMAKE_SYSTEM_PROCESSOR})
if(TIMES_TABLE_QEMU)
	set(CMAKE_CROSSCOMPILING_EMULATOR ${TIMES_TABLE_QEMU} -L ${sysroot})
endif()
