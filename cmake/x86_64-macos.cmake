# macOS on x86_64, as on Intel Macs, cross-compiled with zig.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(zig_target x86_64-macos)
# What `file` reads the program and its tests as.
set(TIMES_TABLE_FILE_TYPE "^Mach-O 64-bit x86_64 executable")
include(${CMAKE_CURRENT_LIST_DIR}/ZigMacOS.cmake)
