# cmake --build build/default --target uninstall removes what the last
# cmake --install of the build put in: every file it listed in
# install_manifest.txt, and every folder it made, once that is empty.
# This file comes before any install rule: its step opens the install and
# notes the folders that are not there yet. Its last step, after every
# rule, writes those that the install made (cmake/InstallFolders.cmake).
install(CODE "include(\"${CMAKE_CURRENT_LIST_DIR}/InstallFolders.cmake\")
install_folders_before(\"${CMAKE_BINARY_DIR}\" \"\${CMAKE_CURRENT_LIST_FILE}\")"
	ALL_COMPONENTS)
function(times_table_last_install_step)
	install(CODE "install_folders_after(\"${CMAKE_BINARY_DIR}\")" ALL_COMPONENTS)
endfunction()
cmake_language(DEFER CALL times_table_last_install_step)

# With DESTDIR given again where the install had one.
add_custom_target(uninstall
	COMMAND ${CMAKE_COMMAND} -D manifest=${CMAKE_BINARY_DIR}/install_manifest.txt
		-D folders=${CMAKE_BINARY_DIR}/install_folders.txt
		-P ${CMAKE_CURRENT_LIST_DIR}/RemoveInstall.cmake
	VERBATIM)
