# cmake -D source_dir=DIR -P ioctls_named_test.cmake
# docs/testing.md names each ioctl the tests call, the exceptions to their
# keeping to POSIX, and no other: the requests that the sources of tests/
# pass to ioctl() are the ones that its section "What the tests need of the
# system" names.
file(GLOB_RECURSE sources ${source_dir}/tests/*.cpp ${source_dir}/tests/*.h)
set(called "")
foreach(source IN LISTS sources)
	file(READ ${source} text)
	string(REGEX MATCHALL "ioctl\\([^,;]+, *[A-Z_]+" calls "${text}")
	foreach(call IN LISTS calls)
		string(REGEX REPLACE "^.*, *" "" request "${call}")
		list(APPEND called ${request})
	endforeach()
endforeach()
list(REMOVE_DUPLICATES called)
list(SORT called)

file(READ ${source_dir}/docs/testing.md page)
if(NOT page MATCHES "\n## What the tests need of the system\n(.*)")
	message(FATAL_ERROR "docs/testing.md has no section \"What the tests need of the system\"")
endif()
string(REGEX REPLACE "\n## .*$" "" section "${CMAKE_MATCH_1}")
string(REGEX MATCHALL "`(FIO|TIOC)[A-Z_]+`" named "${section}")
string(REPLACE "`" "" named "${named}")
list(REMOVE_DUPLICATES named)
list(SORT named)

if(NOT called STREQUAL named)
	message(FATAL_ERROR "The tests call the ioctls ${called}, and docs/testing.md names ${named}")
endif()
