# cmake -D build=DIR -D prefix=DIR -D bindir=REL -D mandir=REL -D datadir=REL -D localedir=REL
#       -D golden=FILE [-D linguas=FILE] -P install_test.cmake
# Installs the build into a scratch prefix, and checks the tree there as
# installed_tree.cmake checks every installed tree: what must be there, and
# the installed program's run.
file(REMOVE_RECURSE ${prefix})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${build} --prefix ${prefix}
	OUTPUT_QUIET RESULT_VARIABLE result)
if(NOT result EQUAL 0)
	message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(tree ${prefix})
include(${CMAKE_CURRENT_LIST_DIR}/installed_tree.cmake)
