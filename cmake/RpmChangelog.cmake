# rpm_changelog(MARKDOWN OUTPUT PACKAGER RELEASE): writes OUTPUT, the
# changelog of MARKDOWN as an RPM's %changelog section has it. Each
# "## VERSION (YYYY-MM-DD)" heading opens an entry for VERSION-RELEASE, each
# "- " item is one of its changes, and a line indented under an item goes on
# with it. As in Debian's changelog, the items of "## Unreleased" are left
# out until a release dates them, and the backticks of Markdown are left out;
# a per cent sign is doubled, since rpm expands macros there.
include(${CMAKE_CURRENT_LIST_DIR}/ChangelogDate.cmake)

function(rpm_changelog markdown output packager release)
	file(STRINGS ${markdown} lines)
	set(text "")
	set(gap "")
	set(released FALSE)
	foreach(line IN LISTS lines)
		string(REPLACE "`" "" line "${line}")
		string(REPLACE "%" "%%" line "${line}")
		if(line MATCHES "^## ([^ ]+) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)")
			set(released TRUE)
			set(version ${CMAKE_MATCH_1})
			set(year ${CMAKE_MATCH_2})
			set(day ${CMAKE_MATCH_4})
			changelog_date(${year} ${CMAKE_MATCH_3} ${day} day_name month_name)
			string(APPEND text "${gap}* ${day_name} ${month_name} ${day} ${year} ${packager} - ${version}-${release}\n")
			set(gap "\n")
		elseif(NOT released)
			# Above the first release: the items of Unreleased.
		elseif(line MATCHES "^- (.*)$")
			string(APPEND text "- ${CMAKE_MATCH_1}\n")
		elseif(line MATCHES "^  +(.*)$")
			string(APPEND text "  ${CMAKE_MATCH_1}\n")
		endif()
	endforeach()
	file(WRITE ${output} "${text}")
endfunction()
