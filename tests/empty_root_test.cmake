# cmake -D unpacked=DIR -D root=DIR -D golden=FILE -P empty_root_test.cmake
# The program of a statically linked tree, unpacked into DIR as one folder,
# runs in an empty root that holds nothing but that tree, by chroot, and
# writes the table: it needs no C library on the machine. chroot works
# for root only: for anyone else the test says it is skipped.
cmake_policy(VERSION 3.25)
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT uid STREQUAL "0")
	message("skipped: chroot works for root only")
	return()
endif()
file(GLOB tree ${unpacked}/*)
list(LENGTH tree count)
if(NOT count EQUAL 1)
	message(FATAL_ERROR "not one unpacked tree in ${unpacked}: ${tree}")
endif()
file(REMOVE_RECURSE ${root})
file(COPY ${tree}/ DESTINATION ${root})
find_program(chroot chroot PATHS /usr/sbin /sbin REQUIRED)
execute_process(COMMAND ${chroot} ${root} /bin/times-table INPUT_FILE /dev/null
	OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE result)
file(READ ${golden} table)
if(NOT result EQUAL 0 OR NOT out STREQUAL table OR NOT err STREQUAL "")
	message(FATAL_ERROR "in an empty root, the program ran with status ${result}, wrote\n${out}\nand said\n${err}")
endif()
