# Read by CPack before it makes each package. Unless SOURCE_DATE_EPOCH is
# set, every time stamp in the packages is the last commit's, so that one
# commit always packs to the same bytes; a tree without git takes a fixed
# date, the release's, from CHANGELOG.md (Release.cmake).
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
	execute_process(COMMAND git -C ${CPACK_TIMES_TABLE_SOURCE_DIR} log -1 --format=%ct
		OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
		RESULT_VARIABLE failed ERROR_QUIET)
	if(failed OR NOT epoch MATCHES "^[0-9]+$")
		set(epoch ${CPACK_TIMES_TABLE_RELEASE_EPOCH})
	endif()
	set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()
# A ZIP entry's DOS time is a local one: packed in UTC, it is the same in
# every builder's time zone.
set(ENV{TZ} UTC0)
