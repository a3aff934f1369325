# macOS on x86_64, as on Intel Macs, cross-compiled with zig.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(zig_target x86_64-macos)
include(${CMAKE_CURRENT_LIST_DIR}/ZigMacOS.cmake)
