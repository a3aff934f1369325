# cmake -D groff=PATH -D page=FILE -P manual_page_test.cmake
# The page must pass groff's every warning without a word.
execute_process(COMMAND ${groff} -man -ww -z ${page}
	OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
	message(FATAL_ERROR "groff on ${page}, status ${result}:\n${out}${err}")
endif()
