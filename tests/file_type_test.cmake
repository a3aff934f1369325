# cmake -D file=FILE -D program=PATH -D file_type=REGEX -P file_type_test.cmake
# `file` reads PROGRAM as FILE_TYPE: a build for a system that nothing here
# runs makes what that system runs.
execute_process(COMMAND ${file} -b ${program} OUTPUT_VARIABLE type
	OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT type MATCHES "${file_type}")
	message(FATAL_ERROR "${program} is not ${file_type}: ${type}")
endif()
message(STATUS "${program}: ${type}")
