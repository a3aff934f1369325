# macOS, cross-compiled with zig, for the CPU that the including toolchain
# file names in zig_target. Nothing here runs the result: the program and
# its tests are built, not run.
set(CMAKE_SYSTEM_NAME Darwin)
include(${CMAKE_CURRENT_LIST_DIR}/Zig.cmake)
# CMake's rules for Apple's compilers, changed where zig's differs.
set(CMAKE_USER_MAKE_RULES_OVERRIDE ${CMAKE_CURRENT_LIST_DIR}/ZigMacOSRules.cmake)
# CMake wants install_name_tool, which zig lacks. Installing runs it only
# to change a library's install name, and the program links none of the
# project's; should anything call it, the call fails.
find_program(CMAKE_INSTALL_NAME_TOOL false)
