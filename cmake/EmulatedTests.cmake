# The tests of a program for Linux on another CPU, run under qemu's
# user-mode emulator. What they put into the program's run is built for
# its CPU too: the libraries preloaded to make it fault or to raise a
# signal at one of its calls, handed to the
# emulated program rather than to qemu itself, and a probe that tells which
# signals the emulator hands on to a program as they were sent. Included
# by CrossTests.cmake, which builds the black-box tests with what this sets.
if(NOT emulator)
	message(FATAL_ERROR "The tests for ${CMAKE_SYSTEM_PROCESSOR} run under qemu, and no "
		"qemu-${CMAKE_SYSTEM_PROCESSOR} was found. On Debian: apt-get install qemu-user. "
		"Or configure with -DBUILD_TESTING=OFF.")
endif()

add_library(fault-in-pselect MODULE tests/fault_in_pselect.cpp)
add_library(raise-at-call MODULE tests/raise_at_call.cpp)
target_link_libraries(raise-at-call PRIVATE ${CMAKE_DL_LIBS})
add_executable(signal-probe tests/signal_probe.cpp)
foreach(helper fault-in-pselect raise-at-call signal-probe)
	target_compile_features(${helper} PRIVATE cxx_std_20)
	target_link_libraries(${helper} PRIVATE times-table-warnings)
endforeach()

set(preload_command "")
if(TIMES_TABLE_STATIC)
	include(${CMAKE_CURRENT_LIST_DIR}/DynamicCopy.cmake)
	set(preload_command "${emulator};$<TARGET_FILE:times-table-dynamic>")
endif()

set(host_tests_target posix)
set(host_tests_settings
	"-DTIMES_TABLE_PRELOAD_COMMAND:STRING=${preload_command}"
	"-DTIMES_TABLE_FAULT_LIBRARY:FILEPATH=$<TARGET_FILE:fault-in-pselect>"
	"-DTIMES_TABLE_RAISE_LIBRARY:FILEPATH=$<TARGET_FILE:raise-at-call>"
	-DTIMES_TABLE_PRELOAD_VARIABLE:STRING=QEMU_SET_ENV=LD_PRELOAD
	"-DTIMES_TABLE_SIGNAL_PROBE:STRING=${emulator};$<TARGET_FILE:signal-probe>"
	-DTIMES_TABLE_PENDING_STOPS:STRING=${TIMES_TABLE_PENDING_STOPS})
