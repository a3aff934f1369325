# macOS on arm64, as on Apple silicon, cross-compiled with zig.
set(CMAKE_SYSTEM_PROCESSOR arm64)
set(zig_target aarch64-macos)
# What `file` reads the program and its tests as.
set(TIMES_TABLE_FILE_TYPE "^Mach-O 64-bit arm64 executable")
include(${CMAKE_CURRENT_LIST_DIR}/ZigMacOS.cmake)
