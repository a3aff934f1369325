# cmake -D source=DIR -D scratch=DIR -D dpkg_parsechangelog=FILE -P changelog_test.cmake
# A CHANGELOG.md with the changes of the next release under "## Unreleased",
# at its top: configuring the project with it succeeds, and neither the
# Debian changelog nor the RPM's holds those changes, until a release
# dates them. dpkg-parsechangelog reads the Debian one without a warning,
# with the release's entry first.
file(REMOVE_RECURSE ${scratch})
file(MAKE_DIRECTORY ${scratch}/source)
foreach(entry CMakeLists.txt LICENSE cmake data po src)
	file(COPY ${source}/${entry} DESTINATION ${scratch}/source)
endforeach()
file(READ ${source}/CHANGELOG.md released)
set(unreleased_item "A change that no release has yet")
set(item "- ${unreleased_item}.\n  Its line goes on.\n")
# An item more under the Unreleased heading of the project's own, or a new
# section with that heading.
if(released MATCHES "\n## Unreleased\n")
	string(REPLACE "\n## Unreleased\n\n" "\n## Unreleased\n\n${item}" changelog "${released}")
else()
	string(REGEX REPLACE "^(# [^\n]*\n\n)" "\\1## Unreleased\n\n${item}\n" changelog "${released}")
endif()
if(changelog STREQUAL released)
	message(FATAL_ERROR "${source}/CHANGELOG.md does not start with a \"# \" heading")
endif()
file(WRITE ${scratch}/source/CHANGELOG.md "${changelog}")

execute_process(COMMAND ${CMAKE_COMMAND} -S ${scratch}/source -B ${scratch}/build -DBUILD_TESTING=OFF
	OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE result)
if(NOT result EQUAL 0)
	message(FATAL_ERROR "configuring with an Unreleased section failed: ${result}\n${out}")
endif()

set(failures "")
# The RPM's changelog is made where rpmbuild is; elsewhere it is made here.
set(rpm_changelog ${scratch}/build/rpm-changelog)
if(NOT EXISTS ${rpm_changelog})
	include(${source}/cmake/RpmChangelog.cmake)
	set(rpm_changelog ${scratch}/rpm-changelog)
	rpm_changelog(${scratch}/source/CHANGELOG.md ${rpm_changelog} "A Packager <a@example.org>" 1)
endif()
foreach(made ${scratch}/build/changelog ${rpm_changelog})
	file(READ ${made} text)
	if(text MATCHES "${unreleased_item}|goes on|Unreleased")
		string(APPEND failures "${made} holds the Unreleased section:\n${text}\n")
	endif()
endforeach()
file(READ ${rpm_changelog} text)
if(NOT text MATCHES "^\\* [A-Z][a-z][a-z] [A-Z][a-z][a-z] [0-9]+ [0-9]+ [^\n]+ - [^ \n]+-1\n- ")
	string(APPEND failures "${rpm_changelog} does not start with a release's entry:\n${text}\n")
endif()

execute_process(COMMAND ${dpkg_parsechangelog} -l ${scratch}/build/changelog -S Version
	OUTPUT_VARIABLE version ERROR_VARIABLE warnings RESULT_VARIABLE result
	OUTPUT_STRIP_TRAILING_WHITESPACE)
file(STRINGS ${source}/CHANGELOG.md newest REGEX "^## [^ ]+ \\(" LIMIT_COUNT 1)
string(REGEX REPLACE "^## ([^ ]+) .*$" "\\1" released_version "${newest}")
if(NOT result EQUAL 0 OR NOT warnings STREQUAL "" OR NOT version STREQUAL released_version)
	string(APPEND failures "dpkg-parsechangelog (${result}) gives version \"${version}\", not "
		"${released_version}, and says: ${warnings}\n")
endif()
if(failures)
	message(FATAL_ERROR "${failures}")
endif()
