# cmake -D build=DIR -D scratch=DIR -D readme=FILE -P removal_test.cmake
# The README's line that removes an install under ~/.local, run as it is
# written, with HOME a scratch folder: once where ~/.local holds nothing
# else, and once where other programs' files are in the same folders.
# Afterwards nothing of the install is left, no folder that it made, and
# the other files and their folders are all still there.

# The line after "This removes the install again:", indented as a command.
file(READ ${readme} text)
if(NOT text MATCHES "\nThis removes the install again:\n\n    ([^\n]+)\n")
	message(FATAL_ERROR "${readme} has no command after \"This removes the install again:\"")
endif()
set(removal "${CMAKE_MATCH_1}")

# paths(HOME VAR): every file and folder under HOME, in VAR.
function(paths home var)
	file(GLOB_RECURSE found LIST_DIRECTORIES true RELATIVE ${home} ${home}/*)
	list(SORT found)
	set(${var} "${found}" PARENT_SCOPE)
endfunction()

set(others
	.local/bin/another-program
	.local/share/man/man1/another-program.1.gz
	.local/share/doc/another-program/copyright
	.local/share/applications/another-program.desktop
	.local/share/icons/hicolor/scalable/apps/another-program.svg
	.local/share/locale/de/LC_MESSAGES/another-program.mo
	.local/share/fonts/a-font.ttf
	.profile)
set(failures "")
foreach(case alone beside-others)
	set(home ${scratch}/${case})
	file(REMOVE_RECURSE ${home})
	file(MAKE_DIRECTORY ${home})
	if(case STREQUAL "beside-others")
		foreach(other IN LISTS others)
			file(WRITE ${home}/${other} "another program's\n")
		endforeach()
	endif()
	paths(${home} before)

	execute_process(COMMAND ${CMAKE_COMMAND} -D build=${build} -D prefix=${home}/.local
			-D manifest=${scratch}/${case}-manifest/install_manifest.txt
			-P ${CMAKE_CURRENT_LIST_DIR}/install_into.cmake
		RESULT_VARIABLE result)
	if(NOT result EQUAL 0 OR NOT EXISTS ${home}/.local/bin/times-table)
		message(FATAL_ERROR "${case}: the install failed: ${result}")
	endif()

	execute_process(COMMAND ${CMAKE_COMMAND} -E env HOME=${home} sh -c "${removal}"
		WORKING_DIRECTORY ${scratch}
		OUTPUT_VARIABLE said ERROR_VARIABLE said RESULT_VARIABLE result)
	paths(${home} after)
	if(NOT result EQUAL 0)
		string(APPEND failures "${case}: the removal ended with ${result}: ${said}\n")
	endif()
	if(NOT after STREQUAL before)
		set(left ${after})
		set(gone ${before})
		if(before)
			list(REMOVE_ITEM left ${before})
		endif()
		if(after)
			list(REMOVE_ITEM gone ${after})
		endif()
		string(REPLACE ";" "\n  " left "${left}")
		string(REPLACE ";" "\n  " gone "${gone}")
		string(APPEND failures "${case}: left behind:\n  ${left}\nremoved, and not the install's:\n  ${gone}\n")
	endif()
endforeach()
if(failures)
	message(FATAL_ERROR "The README's removal, as written:\n${removal}\n${failures}")
endif()
