# install_lists_aside(BUILD): moves aside the lists that the last install
# of BUILD wrote there, of its files (install_manifest*.txt) and of the
# folders it made (install_folders*.txt), which the user's removal reads.
# install_lists_back(BUILD) removes the lists that a test's install wrote
# meanwhile, and puts the user's back. The tests that install with the
# build's own lists hold the lock cpack. Where a run was killed before it
# put them back, the next one finds them aside and puts them back.
set(install_lists install_manifest*.txt install_folders*.txt)

function(install_lists_aside build)
	set(aside ${build}/install-manifests-aside)
	if(NOT IS_DIRECTORY ${aside})
		file(MAKE_DIRECTORY ${aside})
		foreach(pattern IN LISTS install_lists)
			file(GLOB lists ${build}/${pattern})
			foreach(list IN LISTS lists)
				get_filename_component(name ${list} NAME)
				file(RENAME ${list} ${aside}/${name})
			endforeach()
		endforeach()
	endif()
endfunction()

function(install_lists_back build)
	set(aside ${build}/install-manifests-aside)
	foreach(pattern IN LISTS install_lists)
		file(GLOB tests_own ${build}/${pattern})
		if(tests_own)
			file(REMOVE ${tests_own})
		endif()
		file(GLOB lists ${aside}/${pattern})
		foreach(list IN LISTS lists)
			get_filename_component(name ${list} NAME)
			file(RENAME ${list} ${build}/${name})
		endforeach()
	endforeach()
	file(REMOVE_RECURSE ${aside})
endfunction()
