# cmake -D build=DIR -D prefix=DIR -D manifest=FILE -P install_into.cmake
# Installs the build under PREFIX, as cmake --install --prefix does, but
# writes the list of the installed files to MANIFEST, and the list of the
# folders the install made beside it. cmake --install writes them to
# DIR/install_manifest.txt and DIR/install_folders.txt, where they would
# take the place of the lists of the user's own install, which the removal
# reads. The build's install script is run from a copy whose steps write
# to MANIFEST's folder instead.
get_filename_component(manifest ${manifest} ABSOLUTE)
get_filename_component(copy_dir ${manifest} DIRECTORY)
file(READ ${build}/cmake_install.cmake script)
string(REGEX REPLACE "file\\(WRITE \"[^\"]*/\\\${CMAKE_INSTALL_MANIFEST}\"" "file(WRITE \"${manifest}\""
	copied "${script}")
if(copied STREQUAL script)
	message(FATAL_ERROR "${build}/cmake_install.cmake: no line found that writes the manifest")
endif()
set(with_manifest "${copied}")
string(REGEX REPLACE "(install_folders_(before|after))\\(\"[^\"]*\"" "\\1(\"${copy_dir}\""
	copied "${with_manifest}")
if(copied STREQUAL with_manifest)
	message(FATAL_ERROR "${build}/cmake_install.cmake: no step found that lists the folders")
endif()
file(MAKE_DIRECTORY ${copy_dir})
file(WRITE ${copy_dir}/cmake_install.cmake "${copied}")
execute_process(COMMAND ${CMAKE_COMMAND} -D CMAKE_INSTALL_PREFIX=${prefix}
		-P ${copy_dir}/cmake_install.cmake
	OUTPUT_QUIET RESULT_VARIABLE result)
if(NOT result EQUAL 0)
	message(FATAL_ERROR "installing ${build} under ${prefix} failed: ${result}")
endif()
