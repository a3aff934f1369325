# cmake -D tree=DIR [-D platform=posix|rpm|windows] [-D golden=FILE] [-D run=COMMAND]
#       [-D linguas=FILE] [-D locales=DIR] [-D bindir=REL -D mandir=REL -D datadir=REL -D localedir=REL]
#       -P installed_tree.cmake
# An installed tree, under a prefix, unpacked from a package or as
# cmake --install made it, holds the files it must and no others. With
# GOLDEN, its program, run by RUN (an emulator) when given, writes that
# table. With LINGUAS, the tree holds a catalog for each language it names;
# with LOCALES too, a LOCPATH with de_DE.UTF-8, the program finds its
# German catalog beside itself. The directories default to GNUInstallDirs'.
# An RPM's tree, platform rpm, has the licence where Fedora and openSUSE keep
# it instead of Debian's copyright file and changelog.
# The install test and the RPM's include this file after setting the same
# variables.
get_filename_component(tree ${tree} ABSOLUTE)
if(NOT DEFINED platform)
	set(platform posix)
endif()
foreach(dir bindir:bin mandir:share/man datadir:share localedir:share/locale)
	string(REGEX MATCH "^([^:]+):(.*)$" _ ${dir})
	if(NOT DEFINED ${CMAKE_MATCH_1})
		set(${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
	endif()
endforeach()

# The files of each platform's tree.
if(platform STREQUAL "windows")
	set(program times-table.exe)
	set(expected ${program} README.txt LICENSE.txt)
elseif(platform STREQUAL "rpm")
	set(program ${bindir}/times-table)
	set(expected ${program} ${mandir}/man1/times-table.1.gz
		${datadir}/licenses/times-table/LICENSE
		${datadir}/applications/times-table.desktop
		${datadir}/icons/hicolor/scalable/apps/times-table.svg)
else()
	set(program ${bindir}/times-table)
	set(expected ${program} ${mandir}/man1/times-table.1.gz
		${datadir}/doc/times-table/copyright ${datadir}/doc/times-table/changelog.gz
		${datadir}/applications/times-table.desktop
		${datadir}/icons/hicolor/scalable/apps/times-table.svg)
endif()
if(linguas)
	file(STRINGS ${linguas} languages REGEX "^[^#]")
	foreach(lang IN LISTS languages)
		list(APPEND expected ${localedir}/${lang}/LC_MESSAGES/times-table.mo)
	endforeach()
endif()

file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${tree} ${tree}/*)
set(missing ${expected})
if(found)
	list(REMOVE_ITEM missing ${found})
endif()
set(extra ${found})
list(REMOVE_ITEM extra ${expected})
foreach(file IN LISTS missing)
	message("missing: ${file}")
endforeach()
foreach(file IN LISTS extra)
	message("not to be there: ${file}")
endforeach()
if(missing OR extra)
	message(FATAL_ERROR "${tree} does not hold what an installed tree must")
endif()

# Debian's changelog is plain text, without the Markdown of CHANGELOG.md.
if(platform STREQUAL "posix")
	find_program(gzip gzip REQUIRED)
	execute_process(COMMAND ${gzip} -dc ${tree}/${datadir}/doc/times-table/changelog.gz
		OUTPUT_VARIABLE changelog RESULT_VARIABLE result)
	if(NOT result EQUAL 0 OR changelog STREQUAL "" OR changelog MATCHES "`")
		message(FATAL_ERROR "${tree}: the changelog is not plain text (gzip: ${result}):\n${changelog}")
	endif()
endif()

# The RPM's licence is the project's.
if(platform STREQUAL "rpm")
	file(READ ${CMAKE_CURRENT_LIST_DIR}/../LICENSE project_licence)
	file(READ ${tree}/${datadir}/licenses/times-table/LICENSE licence)
	if(NOT licence STREQUAL project_licence)
		message(FATAL_ERROR "${tree}: the licence is not the project's LICENSE")
	endif()
endif()

# Texts for Windows end every line in CR LF. Read as bytes, "0d 0a " each,
# since a file read as text loses its CRs.
if(platform STREQUAL "windows")
	foreach(text README.txt LICENSE.txt)
		file(READ ${tree}/${text} content HEX)
		string(REGEX REPLACE "(..)" "\\1 " bytes "${content}")
		string(REPLACE "0d 0a " "" bare "${bytes}")
		if(" ${bare}" MATCHES " 0a " OR NOT bytes MATCHES "0d 0a $")
			message(FATAL_ERROR "${tree}/${text}: a line does not end in CR LF")
		endif()
	endforeach()
endif()

if(golden)
	execute_process(COMMAND ${run} ${tree}/${program} INPUT_FILE /dev/null
		OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE result)
	file(READ ${golden} table)
	if(NOT result EQUAL 0 OR NOT out STREQUAL table OR NOT err STREQUAL "")
		message(FATAL_ERROR "${tree}/${program} ran with status ${result}, wrote\n${out}\nand said\n${err}")
	endif()
endif()

# A write error, said in German: the program found the catalog beside it.
if(linguas AND locales)
	get_filename_component(po_dir ${linguas} DIRECTORY)
	file(READ ${po_dir}/de.po catalog)
	if(NOT catalog MATCHES "\nmsgid \"write error\"\nmsgstr \"([^\"]+)\"")
		message(FATAL_ERROR "${po_dir}/de.po translates no \"write error\"")
	endif()
	set(german ${CMAKE_MATCH_1})
	execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LANGUAGE --unset=LC_ALL --unset=LC_MESSAGES
			LANG=de_DE.UTF-8 LOCPATH=${locales} ${run} ${tree}/${program}
		INPUT_FILE /dev/null OUTPUT_FILE /dev/full ERROR_VARIABLE said)
	string(FIND "${said}" "times-table: ${german}: " at)
	if(NOT at EQUAL 0)
		message(FATAL_ERROR "${tree}/${program}, in German to a full disk, said: ${said}")
	endif()
endif()
