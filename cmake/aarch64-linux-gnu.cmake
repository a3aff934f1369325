# Cross-compiling for Linux on 64-bit ARM with Debian's cross compiler.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(triplet aarch64-linux-gnu)
set(debian_cpu arm64)
# What `file` reads the program as.
set(TIMES_TABLE_FILE_TYPE "ARM aarch64")
include(${CMAKE_CURRENT_LIST_DIR}/DebianCross.cmake)
