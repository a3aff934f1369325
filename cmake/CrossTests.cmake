# The tests of a cross-compiled program: the black-box tests are built for
# this host on their own and run the program through the emulator, Wine for
# Windows and qemu for Linux on another CPU. What the platform's own file
# sets says how: host_tests_target, the platform as the tests know it, and
# host_tests_settings, more of their cache settings.
include(ExternalProject)

get_target_property(emulator times-table CROSSCOMPILING_EMULATOR)
if(WIN32)
	include(${CMAKE_CURRENT_LIST_DIR}/WindowsTests.cmake)
else()
	include(${CMAKE_CURRENT_LIST_DIR}/EmulatedTests.cmake)
endif()

# The translation tests' copy of the program and their locales, made in
# this build; the tests themselves run it under the emulator.
if(TIMES_TABLE_TRANSLATIONS AND NOT WIN32)
	include(${CMAKE_CURRENT_LIST_DIR}/TranslationTests.cmake)
endif()
if(TIMES_TABLE_LOCALE_PATHS)
	list(APPEND host_tests_settings -DTIMES_TABLE_LOCALE_PATHS:FILEPATH=${TIMES_TABLE_LOCALE_PATHS})
endif()

ExternalProject_Add(host-tests
	SOURCE_DIR ${PROJECT_SOURCE_DIR}/tests
	BINARY_DIR ${CMAKE_BINARY_DIR}/host-tests
	CMAKE_CACHE_ARGS
		-DCMAKE_BUILD_TYPE:STRING=${CMAKE_BUILD_TYPE}
		-DCMAKE_COMPILE_WARNING_AS_ERROR:BOOL=${CMAKE_COMPILE_WARNING_AS_ERROR}
		-DTIMES_TABLE_REQUIRE_ALL:BOOL=${TIMES_TABLE_REQUIRE_ALL}
		-DTIMES_TABLE_TARGET:STRING=${host_tests_target}
		"-DTIMES_TABLE_COMMAND:STRING=${emulator};$<TARGET_FILE:times-table>"
		${host_tests_settings}
	INSTALL_COMMAND ""
	BUILD_ALWAYS ON)
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
	${CMAKE_BINARY_DIR}/host-tests/CTestTestfile.cmake)
