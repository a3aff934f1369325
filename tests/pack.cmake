# pack(GENERATOR [INTO]): makes the package of the build that CONFIG, its
# CPackConfig.cmake, belongs to, into INTO, or DIR, with CPACK. CPack's install
# writes its lists of files to the build's install_manifest*.txt, where the
# lists of the user's own cmake --install are. So those are moved aside
# first and put back after, and the tests that pack hold the lock
# cpack. Where a run was killed before it put them back, the
# next one finds them aside and puts them back.
function(pack generator)
	set(into ${dir})
	if(ARGC GREATER 1)
		set(into ${ARGV1})
	endif()
	get_filename_component(build ${config} DIRECTORY)
	set(aside ${build}/install-manifests-aside)
	if(NOT IS_DIRECTORY ${aside})
		file(MAKE_DIRECTORY ${aside})
		file(GLOB manifests ${build}/install_manifest*.txt)
		foreach(manifest IN LISTS manifests)
			get_filename_component(name ${manifest} NAME)
			file(RENAME ${manifest} ${aside}/${name})
		endforeach()
	endif()
	execute_process(COMMAND ${cpack} --config ${config} -G ${generator} -B ${into}
		OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE result)
	file(GLOB packs_own ${build}/install_manifest*.txt)
	if(packs_own)
		file(REMOVE ${packs_own})
	endif()
	file(GLOB manifests ${aside}/install_manifest*.txt)
	foreach(manifest IN LISTS manifests)
		get_filename_component(name ${manifest} NAME)
		file(RENAME ${manifest} ${build}/${name})
	endforeach()
	file(REMOVE_RECURSE ${aside})
	if(NOT result EQUAL 0)
		message(FATAL_ERROR "cpack failed: ${result}\n${out}")
	endif()
endfunction()
