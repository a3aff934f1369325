# The toolchain file of every preset for Linux on another CPU, built with
# one of Debian's cross compilers. The preset names the CPU in cache
# variables:
# - TIMES_TABLE_CROSS_TRIPLET, the compiler's GNU triplet, such as
#   aarch64-linux-gnu. Its first field is CMake's name for the CPU, which
#   also names qemu's user-mode emulator and the RPM's architecture.
# - TIMES_TABLE_FILE_TYPE, what `file` reads the program as.
# - TIMES_TABLE_CROSS_C_LIBRARY, where dpkg-shlibdeps finds the C library
#   that the .deb's dependency is taken from: "foreign", Debian's own
#   libc6 for the CPU, installed as a foreign architecture's, or "cross",
#   the cross compiler's copy in its root, where Debian 12 has no libc6
#   for the CPU or the preset does without one.
# The result runs here under that emulator, with the cross compiler's C
# library as its root for the dynamic loader and the libraries.
set(CMAKE_SYSTEM_NAME Linux)
if(NOT TIMES_TABLE_CROSS_TRIPLET MATCHES "^([^-]+)-linux-gnu")
	message(FATAL_ERROR "The preset names no CPU: TIMES_TABLE_CROSS_TRIPLET is "
		"\"${TIMES_TABLE_CROSS_TRIPLET}\", not CPU-linux-gnu")
endif()
set(CMAKE_SYSTEM_PROCESSOR ${CMAKE_MATCH_1})
set(triplet ${TIMES_TABLE_CROSS_TRIPLET})
# The checks that configuring compiles read this file again, and see only
# the cache variables named here.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TIMES_TABLE_CROSS_TRIPLET
	TIMES_TABLE_CROSS_C_LIBRARY)

find_program(TIMES_TABLE_CROSS_CXX ${triplet}-g++)
if(NOT TIMES_TABLE_CROSS_CXX)
	message(FATAL_ERROR "Building for Linux on ${CMAKE_SYSTEM_PROCESSOR} needs the cross "
		"compiler ${triplet}-g++. On Debian: apt-get install g++-${triplet}")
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

# The cross compiler's copy of the C library is libc6-CPU-cross. Its
# shlibs file names libc6:CPU, at the copy's version, for every library
# in it, and dpkg-shlibdeps takes the .deb's dependency from there.
if(TIMES_TABLE_CROSS_C_LIBRARY STREQUAL "cross")
	set(TIMES_TABLE_SHLIBS_DIRS ${sysroot}/lib)
elseif(NOT TIMES_TABLE_CROSS_C_LIBRARY STREQUAL "foreign")
	message(FATAL_ERROR "TIMES_TABLE_CROSS_C_LIBRARY is \"${TIMES_TABLE_CROSS_C_LIBRARY}\", "
		"not \"foreign\" or \"cross\"")
endif()
