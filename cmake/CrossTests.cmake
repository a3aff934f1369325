# The tests of a program cross-compiled for Windows: the black-box tests are
# built for this host on their own and run the program through the
# emulator, Wine, in a Wine prefix of the build's own.
include(ExternalProject)

get_target_property(emulator times-table CROSSCOMPILING_EMULATOR)
if(NOT emulator)
	message(FATAL_ERROR "The Windows tests run under Wine, and no wine was found. "
		"On Debian: dpkg --add-architecture i386 && apt-get update && "
		"apt-get install wine wine32:i386. Or configure with -DBUILD_TESTING=OFF.")
endif()
find_program(TIMES_TABLE_WINESERVER wineserver REQUIRED)

# Wine quiet, and without the Mono and Gecko installers it would offer: the
# program needs neither. make-wine-prefixes.sh sets the same for itself.
set(wine_dir ${CMAKE_BINARY_DIR}/wine)
set(wine_env WINEPREFIX=${wine_dir}/prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=)

# Made once and kept: a prefix, and a copy of it without a command interpreter.
add_test(NAME wine-prefix
	COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/make-wine-prefixes.sh ${wine_dir} ${emulator}
		${TIMES_TABLE_WINESERVER})
set_tests_properties(wine-prefix PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)

ExternalProject_Add(host-tests
	SOURCE_DIR ${PROJECT_SOURCE_DIR}/tests
	BINARY_DIR ${CMAKE_BINARY_DIR}/host-tests
	CMAKE_CACHE_ARGS
		-DCMAKE_BUILD_TYPE:STRING=${CMAKE_BUILD_TYPE}
		-DCMAKE_COMPILE_WARNING_AS_ERROR:BOOL=${CMAKE_COMPILE_WARNING_AS_ERROR}
		-DTIMES_TABLE_TARGET:STRING=windows
		"-DTIMES_TABLE_COMMAND:STRING=${emulator};$<TARGET_FILE:times-table>"
		"-DTIMES_TABLE_ENVIRONMENT:STRING=${wine_env}"
		-DTIMES_TABLE_NO_CMD_PREFIX:PATH=${wine_dir}/no-cmd
		-DTIMES_TABLE_OBJDUMP:FILEPATH=${CMAKE_OBJDUMP}
		"-DTIMES_TABLE_TEST_PROPERTIES:STRING=FIXTURES_REQUIRED;wine"
	INSTALL_COMMAND ""
	BUILD_ALWAYS ON)
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
	${CMAKE_BINARY_DIR}/host-tests/CTestTestfile.cmake)
