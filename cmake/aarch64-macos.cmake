# macOS on arm64, as on Apple silicon, cross-compiled with zig.
set(CMAKE_SYSTEM_PROCESSOR arm64)
set(zig_target aarch64-macos)
include(${CMAKE_CURRENT_LIST_DIR}/ZigMacOS.cmake)
