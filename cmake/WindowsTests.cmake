# The Windows program's tests run under Wine, in Wine prefixes of the
# build's own: each test once in a 32-bit prefix and once under WOW64 in a
# 64-bit one, its name starting with win32. or wow64. Included by
# CrossTests.cmake, which builds the black-box tests with what this sets.
if(NOT emulator)
	message(FATAL_ERROR "The Windows tests run under Wine, and no wine was found. "
		"On Debian: dpkg --add-architecture i386 && apt-get update && "
		"apt-get install wine wine32:i386 wine64. Or configure with -DBUILD_TESTING=OFF.")
endif()
find_program(TIMES_TABLE_WINESERVER wineserver REQUIRED)
# The console window's test: a private X server, and tools to find the
# window and type into it.
foreach(tool Xvfb xdotool xwininfo)
	find_program(TIMES_TABLE_${tool} ${tool})
	if(NOT TIMES_TABLE_${tool})
		message(FATAL_ERROR "The Windows tests need ${tool}. On Debian: "
			"apt-get install xvfb xdotool x11-utils. Or configure with -DBUILD_TESTING=OFF.")
	endif()
endforeach()
# The system's Python, which Debian's python3-pefile is for, before any
# other on the PATH; it reads the image's resources.
find_program(TIMES_TABLE_PYTHON python3 HINTS /usr/bin REQUIRED)
execute_process(COMMAND ${TIMES_TABLE_PYTHON} -c "import pefile"
	RESULT_VARIABLE no_pefile OUTPUT_QUIET ERROR_QUIET)
if(no_pefile)
	message(FATAL_ERROR "The Windows tests read the image with pefile, which ${TIMES_TABLE_PYTHON} "
		"does not have. On Debian: apt-get install python3-pefile. Or configure with -DBUILD_TESTING=OFF.")
endif()

# Wine quiet, and without the Mono and Gecko installers it would offer: the
# program needs neither. make-wine-prefixes.sh sets the same for itself.
set(wine_dir ${CMAKE_BINARY_DIR}/wine)
set(wine_env WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=)
set(variants win32 wow64)

# Made once and kept: the prefixes, and copies of them without a command
# interpreter.
add_test(NAME wine-prefixes
	COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/make-wine-prefixes.sh ${wine_dir} ${emulator}
		${TIMES_TABLE_WINESERVER})
set_tests_properties(wine-prefixes PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)

set(settings "")
foreach(variant IN LISTS variants)
	list(APPEND settings "${variant}:WINEPREFIX=${wine_dir}/${variant}")
endforeach()
set(host_tests_target windows)
set(host_tests_settings
	"-DTIMES_TABLE_ENVIRONMENT:STRING=${wine_env}"
	"-DTIMES_TABLE_VARIANTS:STRING=${settings}"
	-DTIMES_TABLE_OBJDUMP:FILEPATH=${CMAKE_OBJDUMP}
	"-DTIMES_TABLE_TEST_PROPERTIES:STRING=FIXTURES_REQUIRED;wine")

# The program as its users meet it: opened as a double-click opens it, in a
# console window of its own on an X display. Alone, since the window lives
# in the prefix's one desktop. What the window shows is read from its
# console by a Windows program of the tests' own.
add_executable(console-text ${PROJECT_SOURCE_DIR}/tests/windows/console_text.cpp)
target_compile_features(console-text PRIVATE cxx_std_20)
target_link_libraries(console-text PRIVATE times-table-warnings)
target_link_options(console-text PRIVATE -static-libgcc -static-libstdc++)
foreach(variant IN LISTS variants)
	foreach(case StaysOpenUntilAKey ClosesAtOnceWithoutACommandInterpreter)
		set(prefix ${wine_dir}/${variant})
		if(case MATCHES "Without")
			string(APPEND prefix -no-cmd)
		endif()
		add_test(NAME ${variant}.ConsoleWindow.${case}
			COMMAND bash ${PROJECT_SOURCE_DIR}/tests/windows/console_window.sh ${case}
				$<TARGET_FILE:times-table> ${emulator} ${prefix}
				${TIMES_TABLE_WINESERVER} ${TIMES_TABLE_Xvfb} ${TIMES_TABLE_xdotool}
				${TIMES_TABLE_xwininfo} $<TARGET_FILE:console-text>)
		set_tests_properties(${variant}.ConsoleWindow.${case} PROPERTIES
			ENVIRONMENT "${wine_env}" FIXTURES_REQUIRED wine RUN_SERIAL TRUE TIMEOUT 120)
	endforeach()
endforeach()

# What the image says it is: its version and its icon, read back from it.
add_test(NAME Image.VersionAndIconResources
	COMMAND ${TIMES_TABLE_PYTHON} ${PROJECT_SOURCE_DIR}/tests/windows/image_resources.py
		$<TARGET_FILE:times-table> ${PROJECT_VERSION} "${TIMES_TABLE_COPYRIGHT}")
