# Where the program goes when installed, and the packages made of that: on
# Windows a ZIP of one folder, elsewhere the usual tree with the manual
# page, the licence and changelog, and a desktop entry with its icon.
set(TIMES_TABLE_MAINTAINER "times-table developers <times-table@example.org>"
	CACHE STRING "Who the packages name as their maintainer")

if(WIN32)
	# One folder, the program at its top with a README and the licence
	# written for Windows users, every line ended in CR LF.
	install(TARGETS times-table RUNTIME DESTINATION .)
	configure_file(data/README-windows.txt README.txt @ONLY NEWLINE_STYLE CRLF)
	configure_file(LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
	install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt
		DESTINATION .)
	set(CPACK_GENERATOR ZIP)
else()
	install(TARGETS times-table RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
	set(docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${PROJECT_NAME})

	# The changelog in Debian's format, made from CHANGELOG.md.
	include(cmake/DebianChangelog.cmake)
	debian_changelog(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${CMAKE_CURRENT_BINARY_DIR}/changelog
		${TIMES_TABLE_MAINTAINER})
	set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS CHANGELOG.md)

	# The manual page, dated by the release and with its version, in the
	# build tree: man -l build/default/times-table.1 shows it.
	set(TIMES_TABLE_MANUAL_PAGE ${CMAKE_CURRENT_BINARY_DIR}/times-table.1)
	# The time the rest of a key may take, in milliseconds, as the
	# program's one constant for it says.
	set(rest_of_key_header ${PROJECT_SOURCE_DIR}/src/rest_of_key.h)
	file(STRINGS ${rest_of_key_header} rest_of_key REGEX "^constexpr long rest_of_key_ns = ")
	if(NOT rest_of_key MATCHES "= ([0-9']+)")
		message(FATAL_ERROR "${rest_of_key_header} defines no rest_of_key_ns")
	endif()
	string(REPLACE "'" "" rest_of_key_ns ${CMAKE_MATCH_1})
	math(EXPR TIMES_TABLE_REST_OF_KEY_MS "${rest_of_key_ns} / 1000000")
	set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${rest_of_key_header})
	configure_file(src/times-table.1.in ${TIMES_TABLE_MANUAL_PAGE} @ONLY)

	# Compressed as Debian's policy asks; -n leaves the name and time out,
	# so that the bytes depend on the text alone.
	find_program(TIMES_TABLE_GZIP gzip REQUIRED)
	set(manual ${CMAKE_CURRENT_BINARY_DIR}/times-table.1.gz)
	set(changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
	add_custom_command(OUTPUT ${manual}
		COMMAND ${TIMES_TABLE_GZIP} -9n -c ${TIMES_TABLE_MANUAL_PAGE} > ${manual}
		DEPENDS ${TIMES_TABLE_MANUAL_PAGE}
		VERBATIM)
	add_custom_command(OUTPUT ${changelog}
		COMMAND ${TIMES_TABLE_GZIP} -9n -c ${CMAKE_CURRENT_BINARY_DIR}/changelog > ${changelog}
		DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog
		VERBATIM)
	add_custom_target(compressed-documents ALL DEPENDS ${manual} ${changelog})
	# Built with the program, so that cmake --install after a build of the
	# program alone finds every file it installs.
	add_dependencies(times-table compressed-documents)
	install(FILES ${manual} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
	install(FILES ${changelog} DESTINATION ${docdir} COMPONENT debian)

	# Debian's machine-readable copyright file: the paragraphs of the
	# licence indented by one blank, an empty line as " .".
	set(copyright_holders ${TIMES_TABLE_COPYRIGHT})
	string(REPLACE "\n\n" "\n.\n" terms "${TIMES_TABLE_LICENCE_TERMS}")
	string(REPLACE "\n" "\n " license_terms " ${terms}")
	configure_file(data/copyright.in copyright @ONLY)
	install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright DESTINATION ${docdir} COMPONENT debian)

	install(FILES data/times-table.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
	install(FILES data/times-table.svg
		DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)
	set(CPACK_GENERATOR DEB TGZ)
endif()

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "times-table developers")
set(CPACK_PACKAGE_CONTACT ${TIMES_TABLE_MAINTAINER})
# Debian's synopsis is a phrase that starts in lower case, as Debian's
# Developer's Reference asks: the project's description, its first letter
# made small.
string(SUBSTRING ${PROJECT_DESCRIPTION} 0 1 synopsis_first)
string(SUBSTRING ${PROJECT_DESCRIPTION} 1 -1 synopsis_rest)
string(TOLOWER ${synopsis_first} synopsis_first)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${synopsis_first}${synopsis_rest}")
set(CPACK_PACKAGE_DESCRIPTION "A console program that writes the lower-triangular multiplication
table of the numbers 1 to 9 and then waits for a key, so that a console
window opened for it stays open until the table has been read.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)

if(TIMES_TABLE_PACKAGE_SYSTEM)
	# A program for a C library that is not Debian's: a .tar.gz alone,
	# named by the CPU, the system and the C library, as zig names the
	# target.
	set(CPACK_GENERATOR TGZ)
	set(CPACK_SYSTEM_NAME ${TIMES_TABLE_PACKAGE_SYSTEM})
elseif(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
	# The packages are for the CPU the program is built for, not this
	# machine's: the .deb in Debian's name for it, from the compiler's GNU
	# system type. No package is made for macOS.
	find_program(TIMES_TABLE_DPKG_ARCHITECTURE dpkg-architecture)
	if(NOT TIMES_TABLE_DPKG_ARCHITECTURE)
		message(FATAL_ERROR "Packing for ${CMAKE_SYSTEM_PROCESSOR} needs dpkg-architecture. "
			"On Debian: apt-get install dpkg-dev")
	endif()
	execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
		OUTPUT_VARIABLE gnu_type OUTPUT_STRIP_TRAILING_WHITESPACE)
	execute_process(COMMAND ${TIMES_TABLE_DPKG_ARCHITECTURE} -t ${gnu_type} -qDEB_HOST_ARCH
		OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
		ERROR_QUIET)
	if(NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
		message(FATAL_ERROR "dpkg-architecture knows no Debian architecture for ${gnu_type}")
	endif()
	set(CPACK_SYSTEM_NAME ${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION math)
# Multi-Arch: foreign, since the program serves a package of any
# architecture that depends on it. CPack 3.25 has no variable for the field
# but writes each value as it stands, so the line goes in after Priority's.
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional\nMulti-Arch: foreign")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Where the toolchain file says dpkg-shlibdeps is to find the C library,
# when it is not installed as a foreign architecture's.
if(TIMES_TABLE_SHLIBS_DIRS)
	set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${TIMES_TABLE_SHLIBS_DIRS})
endif()

# The packages' times come from SOURCE_DATE_EPOCH, which PackageTime.cmake
# sets from git when the packages are made, if nobody has, or else from the
# release's date.
set(CPACK_TIMES_TABLE_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_TIMES_TABLE_RELEASE_EPOCH ${TIMES_TABLE_RELEASE_EPOCH})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/PackageTime.cmake)

if(NOT WIN32)
	include(cmake/Rpm.cmake)
endif()
# The packages' tests follow these; include(CPack) leaves CPACK_GENERATOR
# as the source packages' list.
set(TIMES_TABLE_PACKAGE_GENERATORS ${CPACK_GENERATOR})
include(CPack)
