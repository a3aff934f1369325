# cmake -D cpack=CPACK -D config=FILE -D dir=DIR -D rpm=RPM -D golden=FILE [-D run=COMMAND]
#       [-D linguas=FILE] [-D locales=DIR] -P rpm_install_test.cmake
# Makes the build's RPM and installs it with rpm into an empty root, every
# language's files with it, without its dependencies, which that root
# lacks. The tree under the root's /usr is then checked as
# installed_tree.cmake checks every installed tree, in the RPM's layout:
# its program runs from outside the root, with this machine's C library, by
# RUN (an emulator) when given. rpm's database is all else in the root, and
# rpm finds every installed file as the package has it.
# rpm installs as root only, since it changes into the root it installs
# in: for anyone else the test says it is skipped.
# CMake 3.25's policies, as the project's: a quoted word in if() is that
# word, even where a variable, such as rpm, has its name.
cmake_policy(VERSION 3.25)
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT uid STREQUAL "0")
	message("skipped: rpm installs into a root only as root")
	return()
endif()

file(REMOVE_RECURSE ${dir})
include(${CMAKE_CURRENT_LIST_DIR}/pack.cmake)
pack(RPM)
file(GLOB package ${dir}/*.rpm)
list(LENGTH package count)
if(NOT count EQUAL 1)
	message(FATAL_ERROR "not one .rpm in ${dir}: ${package}")
endif()

# --ignorearch: the package may be for another CPU than this machine's.
set(root ${dir}/root)
set(database --root ${root} --dbpath /var/lib/rpm)
file(MAKE_DIRECTORY ${root})
execute_process(COMMAND ${rpm} ${database} --define "_install_langs all" --nodeps --ignorearch
		-i ${package}
	OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE result)
if(NOT result EQUAL 0)
	message(FATAL_ERROR "rpm -i failed: ${result}\n${out}")
endif()

file(GLOB top RELATIVE ${root} ${root}/*)
file(GLOB var RELATIVE ${root} ${root}/var/* ${root}/var/lib/*)
if(NOT top STREQUAL "usr;var" OR NOT var STREQUAL "var/lib;var/lib/rpm")
	message(FATAL_ERROR "${root} holds more than /usr and rpm's database: ${top} ${var}")
endif()
execute_process(COMMAND ${rpm} ${database} --nodeps -V times-table
	OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT out STREQUAL "")
	message(FATAL_ERROR "rpm -V finds the installed files other than the package has them:\n${out}")
endif()

set(tree ${root}/usr)
set(platform rpm)
include(${CMAKE_CURRENT_LIST_DIR}/installed_tree.cmake)
