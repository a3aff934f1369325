# The release's date, in one place: the newest entry of CHANGELOG.md, as
# "## VERSION (YYYY-MM-DD)", which is to be the project's version. Above
# it, "## Unreleased" may gather the changes of the next release, as Keep
# a Changelog has it; every other heading of an entry is dated. Sets
# TIMES_TABLE_RELEASE_DATE, as YYYY-MM-DD, and TIMES_TABLE_RELEASE_EPOCH,
# its midnight UTC in seconds since 1970. The manual page is dated by it,
# and a tree without git packs with its time stamps; .ci/reproducible
# reads the same entry.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md headings REGEX "^## ")
set(first TRUE)
foreach(heading IN LISTS headings)
	if(NOT heading MATCHES "^## [^ ]+ \\([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\\)$"
			AND NOT (first AND heading STREQUAL "## Unreleased"))
		message(FATAL_ERROR "CHANGELOG.md: \"${heading}\" is not \"## VERSION (YYYY-MM-DD)\", "
			"nor \"## Unreleased\" above every release")
	endif()
	set(first FALSE)
endforeach()
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md entries
	REGEX "^## [^ ]+ \\([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\\)")
list(LENGTH entries count)
if(count EQUAL 0)
	message(FATAL_ERROR "CHANGELOG.md has no entry \"## ${PROJECT_VERSION} (YYYY-MM-DD)\"")
endif()
list(GET entries 0 newest)
string(REGEX MATCH "^## ([^ ]+) \\(([0-9]+)-([0-9]+)-([0-9]+)\\)" _ "${newest}")
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
	message(FATAL_ERROR "The newest entry of CHANGELOG.md is for ${CMAKE_MATCH_1}, and the project "
		"is ${PROJECT_VERSION}: give its release an entry \"## ${PROJECT_VERSION} (YYYY-MM-DD)\"")
endif()
set(TIMES_TABLE_RELEASE_DATE ${CMAKE_MATCH_2}-${CMAKE_MATCH_3}-${CMAKE_MATCH_4})

# The days from 1970-01-01 to the date, counted in years that start on
# 1 March, so that the leap day is each year's last.
math(EXPR year "${CMAKE_MATCH_2}")
math(EXPR month "${CMAKE_MATCH_3}")
math(EXPR day "${CMAKE_MATCH_4}")
if(month LESS_EQUAL 2)
	math(EXPR year "${year} - 1")
endif()
math(EXPR era "${year} / 400")
math(EXPR year_of_era "${year} - ${era} * 400")
math(EXPR day_of_year "(153 * ((${month} + 9) % 12) + 2) / 5 + ${day} - 1")
math(EXPR day_of_era
	"${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
math(EXPR TIMES_TABLE_RELEASE_EPOCH "(${era} * 146097 + ${day_of_era} - 719468) * 86400")
