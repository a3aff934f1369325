# cmake -D build=DIR -D prefix=DIR -D bindir=REL -D mandir=REL -D datadir=REL -D localedir=REL
#       -D golden=FILE [-D linguas=FILE] -P install_test.cmake
# Installs the build into a scratch prefix, and checks the tree there as
# installed_tree.cmake checks every installed tree: what must be there, and
# the installed program's run. The manifest of the install goes beside the
# prefix, so that the build's own, from the user's cmake --install, stays.
file(REMOVE_RECURSE ${prefix})
execute_process(COMMAND ${CMAKE_COMMAND} -D build=${build} -D prefix=${prefix}
		-D manifest=${prefix}-manifest/install_manifest.txt
		-P ${CMAKE_CURRENT_LIST_DIR}/install_into.cmake
	RESULT_VARIABLE result)
if(NOT result EQUAL 0)
	message(FATAL_ERROR "the install failed: ${result}")
endif()

set(tree ${prefix})
include(${CMAKE_CURRENT_LIST_DIR}/installed_tree.cmake)
