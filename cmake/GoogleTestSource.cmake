# GoogleTest built from its sources with the tests' own compiler, for a C
# library or a system that no GoogleTest package is built for. Debian's
# googletest package ships the sources in /usr/src/googletest. They give
# the targets that find_package(GTest) would, GTest::gtest_main among them.
set(TIMES_TABLE_GOOGLETEST_SOURCE "" CACHE PATH
	"GoogleTest's sources, to build it with the tests; empty to take an installed one")
if(NOT TIMES_TABLE_GOOGLETEST_SOURCE OR TARGET GTest::gtest_main)
	return()
endif()
if(NOT EXISTS ${TIMES_TABLE_GOOGLETEST_SOURCE}/googletest/CMakeLists.txt)
	message(FATAL_ERROR "GoogleTest's sources are not in ${TIMES_TABLE_GOOGLETEST_SOURCE}. "
		"On Debian: apt-get install googletest")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "The tests use GoogleTest alone")
set(INSTALL_GTEST OFF CACHE BOOL "GoogleTest is built for the tests, not to be installed")
add_subdirectory(${TIMES_TABLE_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# Its code is not the project's: its warnings are its own developers' concern.
set_target_properties(gtest gtest_main PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
