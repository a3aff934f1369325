# cmake -D cpack=CPACK -D config=FILE -D dir=DIR -D rpm=RPM -D arch=ARCH [-D linguas=FILE]
#       -P rpm_package_test.cmake
# Makes the build's RPM in a scratch folder and reads it back: for ARCH,
# the CPU the program is built for, and named as rpm names it; the licence
# and a summary as Fedora and openSUSE ask for them, dependencies that
# rpmbuild found in the program and none written by hand, the licence file
# marked %license, a catalog for each language that LINGUAS names, each
# marked by its language, and none in a build without translations, no
# folder of its own but the licence's, and a changelog entry for the
# version packed.
file(REMOVE_RECURSE ${dir})
include(${CMAKE_CURRENT_LIST_DIR}/pack.cmake)
pack(RPM)
file(GLOB package ${dir}/*.rpm)
list(LENGTH package count)
if(NOT count EQUAL 1)
	message(FATAL_ERROR "not one .rpm in ${dir}: ${package}")
endif()

# query(VAR ARGS...): what rpm -qp ARGS says of the package, in VAR.
function(query var)
	execute_process(COMMAND ${rpm} -qp ${ARGN} ${package}
		OUTPUT_VARIABLE value ERROR_VARIABLE err RESULT_VARIABLE result
		OUTPUT_STRIP_TRAILING_WHITESPACE)
	if(NOT result EQUAL 0)
		message(FATAL_ERROR "rpm cannot read the package (${ARGN}): ${err}")
	endif()
	set(${var} "${value}" PARENT_SCOPE)
endfunction()

set(failures "")
query(name --qf "%{NAME}-%{VERSION}-%{RELEASE}.%{ARCH}.rpm")
query(package_arch --qf "%{ARCH}")
get_filename_component(file_name ${package} NAME)
if(NOT package_arch STREQUAL arch)
	string(APPEND failures "the package is for ${package_arch}, not ${arch}\n")
endif()
if(NOT file_name STREQUAL name)
	string(APPEND failures "the file is named ${file_name}, not ${name}\n")
endif()
query(licence --qf "%{LICENSE}")
if(NOT licence STREQUAL "MIT")
	string(APPEND failures "the licence is \"${licence}\", not SPDX's \"MIT\"\n")
endif()
# A summary starts with a capital letter, ends without a full stop and
# fits on one line.
query(summary --qf "%{SUMMARY}")
string(LENGTH "${summary}" length)
if(NOT summary MATCHES "^[A-Z]" OR summary MATCHES "[.]$" OR length GREATER 79)
	string(APPEND failures "the summary \"${summary}\" is not phrased as RPM's are\n")
endif()

# Every dependency is one rpmbuild found: a library the program links
# with, at a symbol version it needs, the dynamic loader's hash style, or
# a feature of rpm itself.
query(requires --requires)
string(REPLACE "\n" ";" requires "${requires}")
set(found_libc FALSE)
foreach(requirement IN LISTS requires)
	if(requirement MATCHES "^libc[.]so[.]6[(]GLIBC_[0-9.]+[)]")
		set(found_libc TRUE)
	elseif(NOT requirement MATCHES "^[^ ()]+[.]so[.][0-9]+[(][^)]*[)]"
			AND NOT requirement MATCHES "^rtld[(]GNU_HASH[)]$"
			AND NOT requirement MATCHES "^rpmlib[(]")
		string(APPEND failures "a dependency is not one found in the program: ${requirement}\n")
	endif()
endforeach()
if(NOT found_libc)
	string(APPEND failures "no dependency on a version of the C library: ${requires}\n")
endif()

# The flags of each file: l for %license; its language; d for a directory.
query(files --qf "[%{FILEFLAGS:fflags}|%{FILELANGS}|%{FILEMODES:perms}|%{FILENAMES}\n]")
string(REPLACE "\n" ";" files "${files}")
set(catalogs "")
set(licence_marked FALSE)
foreach(file IN LISTS files)
	string(REGEX MATCH "^([^|]*)[|]([^|]*)[|]([^|]*)[|](.*)$" _ "${file}")
	set(flags "${CMAKE_MATCH_1}")
	set(lang "${CMAKE_MATCH_2}")
	set(mode "${CMAKE_MATCH_3}")
	set(name "${CMAKE_MATCH_4}")
	if(name MATCHES "/locale/([^/]+)/LC_MESSAGES/[^/]+[.]mo$")
		list(APPEND catalogs ${CMAKE_MATCH_1})
		if(NOT lang STREQUAL CMAKE_MATCH_1)
			string(APPEND failures "${name} is marked %lang(${lang}), not %lang(${CMAKE_MATCH_1})\n")
		endif()
	elseif(NOT lang STREQUAL "")
		string(APPEND failures "${name} is marked %lang(${lang}), and it is not a catalog\n")
	endif()
	if(name MATCHES "^/usr/share/licenses/times-table/LICENSE$")
		set(licence_marked ${flags})
		if(NOT flags MATCHES "l")
			string(APPEND failures "${name} is not marked %license\n")
		endif()
	endif()
	if(mode MATCHES "^d" AND NOT name STREQUAL "/usr/share/licenses/times-table")
		string(APPEND failures "the package owns the folder ${name}, which the system's packages own\n")
	endif()
endforeach()
if(NOT licence_marked)
	string(APPEND failures "no /usr/share/licenses/times-table/LICENSE\n")
endif()
set(languages "")
if(linguas)
	file(STRINGS ${linguas} languages REGEX "^[^#]")
endif()
list(SORT catalogs)
list(SORT languages)
if(NOT catalogs STREQUAL languages)
	string(APPEND failures "catalogs for \"${catalogs}\", not for \"${languages}\"\n")
endif()

# The newest entry of the changelog is for this version and release.
query(evr --qf "%{VERSION}-%{RELEASE}")
query(newest --qf "%{CHANGELOGNAME}")
if(NOT newest MATCHES " - ${evr}$")
	string(APPEND failures "the newest changelog entry, \"${newest}\", is not for ${evr}\n")
endif()

if(failures)
	message(FATAL_ERROR "${package}:\n${failures}")
endif()
