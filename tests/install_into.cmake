# cmake -D build=DIR -D prefix=DIR -D manifest=FILE -P install_into.cmake
# Installs the build under PREFIX, as cmake --install --prefix does, but
# writes the list of the installed files to MANIFEST. cmake --install
# writes it to DIR/install_manifest.txt, where it would take the place of
# the list of the user's own install. The build's install script is run
# from a copy whose last step writes to MANIFEST instead.
get_filename_component(manifest ${manifest} ABSOLUTE)
get_filename_component(copy_dir ${manifest} DIRECTORY)
file(READ ${build}/cmake_install.cmake script)
string(REGEX REPLACE "file\\(WRITE \"[^\"]*/\\\${CMAKE_INSTALL_MANIFEST}\"" "file(WRITE \"${manifest}\""
	copied "${script}")
if(copied STREQUAL script)
	message(FATAL_ERROR "${build}/cmake_install.cmake: no line found that writes the manifest")
endif()
file(MAKE_DIRECTORY ${copy_dir})
file(WRITE ${copy_dir}/cmake_install.cmake "${copied}")
execute_process(COMMAND ${CMAKE_COMMAND} -D CMAKE_INSTALL_PREFIX=${prefix}
		-P ${copy_dir}/cmake_install.cmake
	OUTPUT_QUIET RESULT_VARIABLE result)
if(NOT result EQUAL 0)
	message(FATAL_ERROR "installing ${build} under ${prefix} failed: ${result}")
endif()
