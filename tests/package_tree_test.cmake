# cmake -D cpack=CPACK -D config=FILE -D generator=DEB|TGZ|ZIP -D dir=DIR
#       [-D platform=posix|windows] [-D golden=FILE] [-D run=COMMAND] [-D linguas=FILE]
#       [-D localedef=LOCALEDEF -D byte_order=--big-endian|--little-endian]
#       [-D script=SCRIPT] [-D file=FILE -D file_type=REGEX]
#       [-D dpkg_deb=DPKG_DEB -D arch=ARCH] [-D lintian=LINTIAN]
#       [-D desktop_file_validate=PROGRAM] -P package_tree_test.cmake
# Makes one of the build's packages in a scratch folder and unpacks it into
# DIR/tree, which then holds what an installed tree must, as
# installed_tree.cmake checks it: its program runs there, by RUN (an
# emulator) when given, and finds its German catalog beside itself.
# A .tar.gz or a ZIP holds one folder, named as the archive is. A .deb is
# for ARCH; its desktop entry is valid, and lintian finds nothing to say
# but that printf is not fortified, which the program's calls rule out.
# With FILE_TYPE, `file` reads the packed program as that, stripped. With
# SCRIPT, the program prompts in German on the terminal script gives it.
cmake_policy(VERSION 3.25)
if(NOT DEFINED platform)
	set(platform posix)
endif()
file(REMOVE_RECURSE ${dir})
include(${CMAKE_CURRENT_LIST_DIR}/pack.cmake)
pack(${generator} ${dir}/packages)
set(suffix_DEB .deb)
set(suffix_TGZ .tar.gz)
set(suffix_ZIP .zip)
set(suffix ${suffix_${generator}})
file(GLOB package ${dir}/packages/*${suffix})
list(LENGTH package count)
if(NOT count EQUAL 1)
	message(FATAL_ERROR "not one ${suffix} in ${dir}/packages: ${package}")
endif()

# The tree, unpacked: a .deb's under its /usr, an archive's in its one
# folder.
set(unpacked ${dir}/unpacked)
file(MAKE_DIRECTORY ${unpacked})
if(generator STREQUAL "DEB")
	execute_process(COMMAND ${dpkg_deb} -x ${package} ${unpacked} RESULT_VARIABLE result)
	if(NOT result EQUAL 0)
		message(FATAL_ERROR "dpkg-deb cannot unpack ${package}: ${result}")
	endif()
	execute_process(COMMAND ${dpkg_deb} -f ${package} Architecture
		OUTPUT_VARIABLE package_arch OUTPUT_STRIP_TRAILING_WHITESPACE)
	if(NOT package_arch STREQUAL arch)
		message(FATAL_ERROR "${package} is for ${package_arch}, not ${arch}")
	endif()
	set(tree ${unpacked}/usr)
else()
	execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${package}
		WORKING_DIRECTORY ${unpacked} RESULT_VARIABLE result)
	if(NOT result EQUAL 0)
		message(FATAL_ERROR "${package} does not unpack: ${result}")
	endif()
	get_filename_component(name ${package} NAME)
	string(REPLACE ${suffix} "" name ${name})
	file(GLOB top RELATIVE ${unpacked} ${unpacked}/*)
	if(NOT top STREQUAL name OR NOT IS_DIRECTORY ${unpacked}/${name})
		message(FATAL_ERROR "${package} is not one folder ${name}/: ${top}")
	endif()
	set(tree ${unpacked}/${name})
endif()

# A German locale of the test's own, for the catalog's check, in the byte
# order of the program's C library.
if(linguas AND localedef)
	set(locales ${dir}/locales)
	file(MAKE_DIRECTORY ${locales})
	execute_process(COMMAND ${localedef} -c ${byte_order} -i de_DE -f UTF-8 ${locales}/de_DE.UTF-8
		RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
	if(NOT EXISTS ${locales}/de_DE.UTF-8/LC_CTYPE)
		message(FATAL_ERROR "localedef did not compile de_DE.UTF-8: ${result}")
	endif()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/installed_tree.cmake)

if(file_type)
	execute_process(COMMAND ${file} -b ${tree}/${program} OUTPUT_VARIABLE type
		OUTPUT_STRIP_TRAILING_WHITESPACE)
	if(NOT type MATCHES "${file_type}" OR NOT type MATCHES ", stripped$")
		message(FATAL_ERROR "${tree}/${program} is not a stripped ${file_type}: ${type}")
	endif()
endif()

if(generator STREQUAL "DEB")
	if(desktop_file_validate)
		execute_process(COMMAND ${desktop_file_validate}
				${tree}/${datadir}/applications/times-table.desktop
			OUTPUT_VARIABLE said ERROR_VARIABLE said RESULT_VARIABLE result)
		if(NOT result EQUAL 0 OR NOT said STREQUAL "")
			message(FATAL_ERROR "the desktop entry is not valid: ${result}\n${said}")
		endif()
	endif()
	if(lintian)
		execute_process(COMMAND ${lintian} -I --pedantic --suppress-tags hardening-no-fortify-functions
				--fail-on error,warning,info,pedantic ${package}
			OUTPUT_VARIABLE said ERROR_VARIABLE said RESULT_VARIABLE result)
		if(NOT result EQUAL 0)
			message(FATAL_ERROR "lintian finds fault with ${package}: ${result}\n${said}")
		endif()
	endif()
endif()

# The prompt in German, on a terminal: script gives the program one, and
# types a key each second until the program has taken one and ended. The
# keys before the wait are not the wait's.
if(linguas AND script)
	get_filename_component(po_dir ${linguas} DIRECTORY)
	file(READ ${po_dir}/de.po catalog)
	if(NOT catalog MATCHES "\nmsgid \"Press any key to continue . . . \"\nmsgstr \"([^\"]+)\"")
		message(FATAL_ERROR "${po_dir}/de.po translates no prompt")
	endif()
	set(german_prompt "${CMAKE_MATCH_1}")
	string(REPLACE ";" " " command "${run} ${tree}/${program} >/dev/null")
	execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LANGUAGE --unset=LC_ALL
			--unset=LC_MESSAGES LANG=de_DE.UTF-8 LOCPATH=${locales}
			sh -c "while printf k; do sleep 1; done | \"$0\" -qec \"$1\" /dev/null" ${script} ${command}
		OUTPUT_VARIABLE screen ERROR_VARIABLE err RESULT_VARIABLE result TIMEOUT 120)
	string(FIND "${screen}" "${german_prompt}" at)
	if(NOT result EQUAL 0 OR at EQUAL -1)
		message(FATAL_ERROR "${tree}/${program} on a terminal, in German, ended with ${result} "
			"and showed: ${screen}${err}")
	endif()
endif()
