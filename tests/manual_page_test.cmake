# cmake -D groff=PATH -D page=FILE -D version=VERSION -D date=YYYY-MM-DD -P manual_page_test.cmake
# The page must pass groff's every warning without a word. Its foot, as
# man shows it, must name the release's version and date.
execute_process(COMMAND ${groff} -man -ww -z ${page}
	OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
	message(FATAL_ERROR "groff on ${page}, status ${result}:\n${out}${err}")
endif()
execute_process(COMMAND ${groff} -man -Tascii -P-cbou ${page}
	OUTPUT_VARIABLE shown RESULT_VARIABLE result)
string(STRIP "${shown}" shown)
string(REGEX MATCH "[^\n]*$" foot "${shown}")
if(NOT result EQUAL 0 OR NOT foot MATCHES "^times-table ${version} +${date} +TIMES-TABLE\\(1\\)$")
	message(FATAL_ERROR "${page}: the page's foot is \"${foot}\", not the version ${version} "
		"and the date ${date}")
endif()
