# Cross-compiling for Linux on 64-bit RISC-V with Debian's cross compiler.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(triplet riscv64-linux-gnu)
set(debian_cpu riscv64)
# What `file` reads the program as.
set(TIMES_TABLE_FILE_TYPE "UCB RISC-V")
include(${CMAKE_CURRENT_LIST_DIR}/DebianCross.cmake)

# Debian 12 has no C library for riscv64 to install beside this machine's,
# only the cross compiler's copy, libc6-riscv64-cross, in the root above.
# dpkg-shlibdeps finds the library there, and takes the .deb's dependency
# from that package's shlibs file: libc6:riscv64, at the version it names.
set(TIMES_TABLE_SHLIBS_DIRS ${sysroot}/lib)
