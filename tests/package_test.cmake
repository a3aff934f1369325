# cmake -D cpack=CPACK -D config=FILE -D dir=DIR -D dpkg_deb=DPKG_DEB -D version=VERSION -P package_test.cmake
# Makes the build's Debian package in a scratch folder and reads its fields
# back: the section and the Multi-Arch value Debian's tools file and install
# it by, a synopsis phrased as Debian asks, and the release's version, which
# the package's name holds too.
file(REMOVE_RECURSE ${dir})
include(${CMAKE_CURRENT_LIST_DIR}/pack.cmake)
pack(DEB)
file(GLOB deb ${dir}/*.deb)
list(LENGTH deb count)
if(NOT count EQUAL 1)
	message(FATAL_ERROR "not one .deb in ${dir}: ${deb}")
endif()

# field(NAME VAR): the value of the package's field NAME, in VAR.
function(field name var)
	execute_process(COMMAND ${dpkg_deb} --field ${deb} ${name}
		OUTPUT_VARIABLE value ERROR_VARIABLE err RESULT_VARIABLE result
		OUTPUT_STRIP_TRAILING_WHITESPACE)
	if(NOT result EQUAL 0)
		message(FATAL_ERROR "dpkg-deb cannot read the package's ${name}: ${err}")
	endif()
	set(${var} "${value}" PARENT_SCOPE)
endfunction()

set(failures "")
get_filename_component(name ${deb} NAME)
string(REPLACE "." "\\." version_pattern "${version}")
if(NOT name MATCHES "^times-table_${version_pattern}_[a-z0-9]+\\.deb$")
	string(APPEND failures "the name does not hold the version ${version}\n")
endif()
foreach(expected "Section: math" "Multi-Arch: foreign" "Version: ${version}")
	string(REGEX MATCH "^([^:]+): (.*)$" _ "${expected}")
	field(${CMAKE_MATCH_1} value)
	if(NOT value STREQUAL CMAKE_MATCH_2)
		string(APPEND failures "${CMAKE_MATCH_1} is \"${value}\", not \"${CMAKE_MATCH_2}\"\n")
	endif()
endforeach()

# The synopsis is a phrase, not a sentence: no article or capital letter
# first, no full stop last.
field(Description description)
string(REGEX REPLACE "\n.*" "" synopsis "${description}")
if(synopsis MATCHES "^([Aa]|[Aa]n|[Tt]he) " OR synopsis MATCHES "^[A-Z]" OR synopsis MATCHES "[.]$")
	string(APPEND failures "the synopsis \"${synopsis}\" is not phrased as Debian asks\n")
endif()

if(failures)
	message(FATAL_ERROR "${deb}:\n${failures}")
endif()
