# What the translation tests run and read, for a native build and for a
# program that runs here under an emulator alike: the locales they run it
# in, compiled here in the byte order of the program's CPU, a copy of the
# program installed under a prefix of its own, where it must find its
# catalogs, and the test of LANGUAGE. Included by tests/CMakeLists.txt for
# a native build and by CrossTests.cmake for a cross-compiled one. Sets
# TIMES_TABLE_LOCALE_PATHS to locale_paths.cpp, which tells the
# translation tests' binary where all of it is, or leaves it unset where
# the tests are off.
get_target_property(run times-table CROSSCOMPILING_EMULATOR)
if(NOT run)
	set(run "")
endif()
set(tests_dir ${PROJECT_BINARY_DIR}/tests)

# The tests compile the locales from their sources; without them they are
# off, unless everything is required.
find_program(TIMES_TABLE_LOCALEDEF localedef)
if(NOT (TIMES_TABLE_LOCALEDEF AND EXISTS /usr/share/i18n/locales/de_DE))
	if(TIMES_TABLE_REQUIRE_ALL)
		message(FATAL_ERROR "The translation tests need the locales' sources (apt-get install locales)")
	endif()
	message(STATUS "The translation tests are off: no locale sources (apt-get install locales)")
	return()
endif()

# localedef writes this machine's byte order unless told; a C library
# of the other order reads no such locale.
if(CMAKE_CXX_BYTE_ORDER STREQUAL "BIG_ENDIAN")
	set(TIMES_TABLE_LOCALE_BYTE_ORDER --big-endian)
else()
	set(TIMES_TABLE_LOCALE_BYTE_ORDER --little-endian)
endif()
set(locales_dir ${tests_dir}/locales)
set(compiled_locales "")
foreach(locale de_DE.UTF-8 de_DE.ISO-8859-1 fr_FR.UTF-8 zh_CN.UTF-8 ja_JP.UTF-8 zh_TW.BIG5
		ja_JP.EUC-JP C.UTF-8)
	string(REGEX MATCH "^([^.]+)[.](.+)$" _ ${locale})
	set(made ${locales_dir}/${locale}/LC_CTYPE)
	# -c: written despite the warnings some locale sources draw.
	add_custom_command(OUTPUT ${made}
		COMMAND ${CMAKE_COMMAND} -E make_directory ${locales_dir}
		COMMAND ${TIMES_TABLE_LOCALEDEF} -c ${TIMES_TABLE_LOCALE_BYTE_ORDER}
			-i ${CMAKE_MATCH_1} -f ${CMAKE_MATCH_2} ${locales_dir}/${locale}
		VERBATIM)
	list(APPEND compiled_locales ${made})
endforeach()
add_custom_target(test-locales ALL DEPENDS ${compiled_locales})

set(elsewhere ${tests_dir}/elsewhere)
add_test(NAME install-elsewhere
	COMMAND ${CMAKE_COMMAND} -D build=${PROJECT_BINARY_DIR} -D prefix=${elsewhere}
		-D manifest=${elsewhere}-manifest/install_manifest.txt
		-P ${PROJECT_SOURCE_DIR}/tests/install_into.cmake)
set_tests_properties(install-elsewhere PROPERTIES FIXTURES_SETUP elsewhere)

# The emulator's words, each a C string, for the tests to put before the
# program's path.
set(emulator_words "")
foreach(word IN LISTS run)
	string(APPEND emulator_words "\"${word}\", ")
endforeach()
set(same_c_library true)
if(run)
	set(same_c_library false)
endif()
set(TIMES_TABLE_LOCALE_PATHS ${tests_dir}/locale_paths.cpp)
file(GENERATE OUTPUT ${TIMES_TABLE_LOCALE_PATHS} CONTENT
"// Made by the build: where the translation tests find what they use.
#include \"${PROJECT_SOURCE_DIR}/tests/locale_paths.h\"
const char installed_program[] = \"${elsewhere}/${CMAKE_INSTALL_BINDIR}/times-table\";
const char installed_catalogs[] = \"${elsewhere}/${CMAKE_INSTALL_LOCALEDIR}\";
const char installed_bindir[] = \"${CMAKE_INSTALL_BINDIR}\";
const char installed_localedir[] = \"${CMAKE_INSTALL_LOCALEDIR}\";
const char po_dir[] = \"${PROJECT_SOURCE_DIR}/po\";
const char test_locales[] = \"${locales_dir}\";
const char *const emulator[] = {${emulator_words}nullptr};
const bool probes_see_the_programs_c_library = ${same_c_library};
")

# LANGUAGE in the C locale and in C.UTF-8, and where the C library
# reads no LANGUAGE.
set(c_library "")
if(TIMES_TABLE_MUSL_LIBC)
	set(c_library musl)
endif()
add_test(NAME language-variable
	COMMAND ${CMAKE_COMMAND} -D program=${elsewhere}/${CMAKE_INSTALL_BINDIR}/times-table
		"-Drun=${run}" -D locales=${locales_dir} -D po_dir=${PROJECT_SOURCE_DIR}/po
		-D c_library=${c_library} -P ${PROJECT_SOURCE_DIR}/tests/language_variable_test.cmake)
set_tests_properties(language-variable PROPERTIES FIXTURES_REQUIRED elsewhere)
