# debian_changelog(MARKDOWN OUTPUT MAINTAINER): writes OUTPUT, the changelog
# of MARKDOWN in Debian's format, which the package's changelog.gz is to
# have. Each "## VERSION (YYYY-MM-DD)" heading opens an entry, each "- "
# item is one of its changes, and a line indented under an item goes on
# with it. The items of "## Unreleased" are left out, until a release
# dates them. The backticks that mark code in Markdown are left out:
# Debian's changelog is plain text.
include(${CMAKE_CURRENT_LIST_DIR}/ChangelogDate.cmake)

function(debian_changelog markdown output maintainer)
	file(STRINGS ${markdown} lines)
	set(text "")
	set(trailer "")
	set(released FALSE)
	foreach(line IN LISTS lines)
		string(REPLACE "`" "" line "${line}")
		if(line MATCHES "^## ([^ ]+) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)")
			set(released TRUE)
			set(version ${CMAKE_MATCH_1})
			set(year ${CMAKE_MATCH_2})
			math(EXPR day "${CMAKE_MATCH_4}")
			changelog_date(${year} ${CMAKE_MATCH_3} ${day} day_name month_name)
			string(APPEND text "${trailer}${PROJECT_NAME} (${version}) unstable; urgency=medium\n\n")
			set(trailer "\n -- ${maintainer}  ${day_name}, ${day} ${month_name} ${year} 00:00:00 +0000\n\n")
		elseif(NOT released)
			# Above the first release: the items of Unreleased.
		elseif(line MATCHES "^- (.*)$")
			string(APPEND text "  * ${CMAKE_MATCH_1}\n")
		elseif(line MATCHES "^  +(.*)$")
			string(APPEND text "    ${CMAKE_MATCH_1}\n")
		endif()
	endforeach()
	string(REGEX REPLACE "\n\n$" "\n" trailer "${trailer}")
	file(WRITE ${output} "${text}${trailer}")
endfunction()
