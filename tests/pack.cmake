# pack(GENERATOR [INTO]): makes the package of the build that CONFIG, its
# CPackConfig.cmake, belongs to, into INTO, or DIR, with CPACK. CPack's install
# writes its lists of files and folders to the build's install_manifest*.txt
# and install_folders*.txt, where the lists of the user's own cmake --install
# are. So those are moved aside first and put back after
# (install_lists.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/install_lists.cmake)

function(pack generator)
	set(into ${dir})
	if(ARGC GREATER 1)
		set(into ${ARGV1})
	endif()
	get_filename_component(build ${config} DIRECTORY)
	install_lists_aside(${build})
	execute_process(COMMAND ${cpack} --config ${config} -G ${generator} -B ${into}
		OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE result)
	install_lists_back(${build})
	if(NOT result EQUAL 0)
		message(FATAL_ERROR "cpack failed: ${result}\n${out}")
	endif()
endfunction()
