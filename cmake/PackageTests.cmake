# The tests of the packages CPack makes of this build, where this machine
# runs its program, natively or under the emulator: each package made in a
# scratch folder, unpacked, and its tree checked as tests/installed_tree.cmake
# checks every installed tree, by tests/package_tree_test.cmake. What is
# checked follows from the build: the generators it packs with, the
# emulator and the program's type that the toolchain file names, and for
# a static program that this machine runs itself, a run in an empty root.
# The RPM's own tests are RpmTests.cmake's.
get_target_property(emulator times-table CROSSCOMPILING_EMULATOR)
if(NOT emulator)
	set(emulator "")
endif()
set(package_tests_dir ${PROJECT_BINARY_DIR}/package-tests)
set(settings -D cpack=${CMAKE_CPACK_COMMAND} -D config=${PROJECT_BINARY_DIR}/CPackConfig.cmake)
if(WIN32)
	# The ZIP's tree: the Windows program's own tests run it.
	list(APPEND settings -D platform=windows)
else()
	list(APPEND settings -D golden=${PROJECT_SOURCE_DIR}/tests/table.txt)
	if(TIMES_TABLE_TRANSLATIONS)
		# The German catalog's checks, in a locale the test compiles, and
		# on a terminal that script gives the program.
		find_program(TIMES_TABLE_LOCALEDEF localedef)
		find_program(TIMES_TABLE_SCRIPT script)
		foreach(tool LOCALEDEF:localedef:locales SCRIPT:script:bsdutils)
			string(REGEX MATCH "^([^:]+):([^:]+):(.*)$" _ ${tool})
			if(NOT TIMES_TABLE_${CMAKE_MATCH_1} AND TIMES_TABLE_REQUIRE_ALL)
				message(FATAL_ERROR "The packages' tests need ${CMAKE_MATCH_2} "
					"(apt-get install ${CMAKE_MATCH_3})")
			endif()
		endforeach()
		# The locale in the byte order of the program's CPU, which need not
		# be this machine's, where localedef runs.
		set(byte_order --little-endian)
		if(CMAKE_CXX_BYTE_ORDER STREQUAL "BIG_ENDIAN")
			set(byte_order --big-endian)
		endif()
		list(APPEND settings -D linguas=${PROJECT_SOURCE_DIR}/po/LINGUAS
			-D localedef=${TIMES_TABLE_LOCALEDEF} -D byte_order=${byte_order}
			-D script=${TIMES_TABLE_SCRIPT})
	endif()
	# What `file` is to read the packed program as: the toolchain file
	# says it for its CPU, and a native program is ELF.
	find_program(TIMES_TABLE_FILE file)
	if(NOT DEFINED TIMES_TABLE_FILE_TYPE)
		set(TIMES_TABLE_FILE_TYPE "^ELF ")
	endif()
	if(TIMES_TABLE_FILE)
		list(APPEND settings -D file=${TIMES_TABLE_FILE} "-Dfile_type=${TIMES_TABLE_FILE_TYPE}")
	endif()
endif()

# package_test(GENERATOR NAME SETTING...): the test package.NAME, of the
# package GENERATOR makes, with these -D settings too.
function(package_test generator name)
	add_test(NAME package.${name}
		COMMAND ${CMAKE_COMMAND} ${settings} "-Drun=${emulator}" -D generator=${generator}
			-D dir=${package_tests_dir}/${name} ${ARGN}
			-P ${PROJECT_SOURCE_DIR}/tests/package_tree_test.cmake)
	# CPack builds the tree before it packs it: one at a time.
	set_tests_properties(package.${name} PROPERTIES RESOURCE_LOCK cpack)
endfunction()

if(DEB IN_LIST TIMES_TABLE_PACKAGE_GENERATORS)
	find_program(TIMES_TABLE_DPKG_DEB dpkg-deb)
	find_program(TIMES_TABLE_DPKG_SHLIBDEPS dpkg-shlibdeps)
	find_program(TIMES_TABLE_LINTIAN lintian)
	find_program(TIMES_TABLE_DESKTOP_FILE_VALIDATE desktop-file-validate)
	foreach(tool LINTIAN:lintian DESKTOP_FILE_VALIDATE:desktop-file-utils)
		string(REGEX MATCH "^([^:]+):(.*)$" _ ${tool})
		if(NOT TIMES_TABLE_${CMAKE_MATCH_1})
			if(TIMES_TABLE_REQUIRE_ALL)
				message(FATAL_ERROR "The .deb's test needs ${CMAKE_MATCH_2} (apt-get install ${CMAKE_MATCH_2})")
			endif()
			message(STATUS "The .deb's test goes without ${CMAKE_MATCH_2}: not found "
				"(apt-get install ${CMAKE_MATCH_2})")
			set(TIMES_TABLE_${CMAKE_MATCH_1} "")
		endif()
	endforeach()
	if(TIMES_TABLE_DPKG_DEB AND TIMES_TABLE_DPKG_SHLIBDEPS)
		set(arch ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
		if(NOT arch)
			execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE arch
				OUTPUT_STRIP_TRAILING_WHITESPACE)
		endif()
		package_test(DEB deb -D dpkg_deb=${TIMES_TABLE_DPKG_DEB} -D arch=${arch}
			-D lintian=${TIMES_TABLE_LINTIAN}
			-D desktop_file_validate=${TIMES_TABLE_DESKTOP_FILE_VALIDATE})
	endif()
endif()
if(TGZ IN_LIST TIMES_TABLE_PACKAGE_GENERATORS)
	package_test(TGZ tar.gz)
	if(TIMES_TABLE_STATIC AND NOT CMAKE_CROSSCOMPILING)
		add_test(NAME package.tar.gz.empty-root
			COMMAND ${CMAKE_COMMAND} -D unpacked=${package_tests_dir}/tar.gz/unpacked
				-D root=${package_tests_dir}/empty-root
				-D golden=${PROJECT_SOURCE_DIR}/tests/table.txt
				-P ${PROJECT_SOURCE_DIR}/tests/empty_root_test.cmake)
		set_tests_properties(package.tar.gz PROPERTIES FIXTURES_SETUP tar.gz)
		set_tests_properties(package.tar.gz.empty-root PROPERTIES FIXTURES_REQUIRED tar.gz
			SKIP_REGULAR_EXPRESSION "skipped: chroot")
	endif()
endif()
if(ZIP IN_LIST TIMES_TABLE_PACKAGE_GENERATORS)
	package_test(ZIP zip)
endif()
