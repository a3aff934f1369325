# cmake -D build=DIR -D scratch=DIR -D readme=FILE -P removal_test.cmake
# The README's lines that install under ~/.local and remove the install
# again, run as they are written, with HOME a scratch folder and the build
# DIR for build/default. Afterwards no file of the install is left, and no
# folder that it made and left empty; every other file and folder is still
# there. Once as the user installs under /usr/local too, with DESTDIR a
# scratch folder that holds Debian's /usr/local. The cases install with the
# build's own script, so the user's lists of an install are moved aside
# meanwhile. Once after a staged install into another DESTDIR too.
cmake_policy(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/install_lists.cmake)

# readme_command(START END VAR): the README's command, indented as one,
# that starts with START and ends with END, with the build for
# build/default.
function(readme_command start end var)
	file(READ ${readme} text)
	if(NOT text MATCHES "\n    (${start}[^\n]*${end})\n")
		message(FATAL_ERROR "${readme} has no command ${start} ... ${end}")
	endif()
	string(REPLACE "build/default" "${build}" command "${CMAKE_MATCH_1}")
	set(${var} "${command}" PARENT_SCOPE)
endfunction()
readme_command("cmake --install " " --prefix ~/\\.local" install)
readme_command("cmake --build " " --target uninstall" removal)

# paths(ROOT VAR): every file and folder under ROOT, in VAR.
function(paths root var)
	file(GLOB_RECURSE found LIST_DIRECTORIES true RELATIVE ${root} ${root}/*)
	list(SORT found)
	set(${var} "${found}" PARENT_SCOPE)
endfunction()

# run(CASE ROOT COMMAND): runs COMMAND with sh, HOME or DESTDIR the case's
# ROOT; a failure is noted in failures.
function(run case root command)
	if(case MATCHES "^UsrLocal")
		set(env DESTDIR=${root})
	else()
		set(env HOME=${root} ${stage})
	endif()
	execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env} sh -c "${command}"
		WORKING_DIRECTORY ${scratch}
		OUTPUT_VARIABLE said ERROR_VARIABLE said RESULT_VARIABLE result)
	if(NOT result EQUAL 0)
		set(failures "${failures}${case}: ${command}\nended with ${result}: ${said}\n" PARENT_SCOPE)
	endif()
endfunction()

# Other programs' files in the folders the install puts its own in.
set(others
	.local/bin/another-program
	.local/share/man/man1/another-program.1.gz
	.local/share/doc/another-program/copyright
	.local/share/applications/another-program.desktop
	.local/share/icons/hicolor/scalable/apps/another-program.svg
	.local/share/locale/de/LC_MESSAGES/another-program.mo
	.local/share/fonts/a-font.ttf
	.profile)
# The folders of /usr/local on a Debian system, all of them empty.
set(debian_usr_local bin etc games include lib sbin share share/man src)
# A file of the user's, put in after the install, in a folder it made.
set(users_file .local/share/applications/mine.desktop)

set(failures "")
install_lists_aside(${build})
# Folders of the user's that were there before a staged install and the
# install after it.
set(users_folders .local/bin .local/share/man)
set(stage "")
foreach(case Alone BesideOthers WithAFileOfTheUsers InstalledTwice UsrLocal StagedFirst)
	set(root ${scratch}/${case})
	file(REMOVE_RECURSE ${root})
	file(MAKE_DIRECTORY ${root})
	set(install_case "${install}")
	if(case STREQUAL "BesideOthers")
		foreach(other IN LISTS others)
			file(WRITE ${root}/${other} "another program's\n")
		endforeach()
	elseif(case STREQUAL "UsrLocal")
		foreach(folder IN LISTS debian_usr_local)
			file(MAKE_DIRECTORY ${root}/usr/local/${folder})
		endforeach()
		file(CREATE_LINK share/man ${root}/usr/local/man SYMBOLIC)
		string(REPLACE "~/.local" "/usr/local" install_case "${install}")
	elseif(case STREQUAL "StagedFirst")
		foreach(folder IN LISTS users_folders)
			file(MAKE_DIRECTORY ${root}/${folder})
		endforeach()
	endif()
	paths(${root} before)

	if(case STREQUAL "StagedFirst")
		# Staged into another tree first, as for a package: the folders it
		# made there are no install's here.
		set(stage DESTDIR=${scratch}/${case}-stage)
		run(${case} ${root} "${install_case}")
		set(stage "")
		file(REMOVE_RECURSE ${scratch}/${case}-stage)
	endif()
	run(${case} ${root} "${install_case}")
	if(case STREQUAL "InstalledTwice")
		run(${case} ${root} "${install_case}")
	endif()
	if(case STREQUAL "UsrLocal")
		set(program ${root}/usr/local/bin/times-table)
	else()
		set(program ${root}/.local/bin/times-table)
	endif()
	if(NOT EXISTS ${program})
		string(APPEND failures "${case}: the install put no program in\n")
		continue()
	endif()
	set(expected ${before})
	if(case STREQUAL "WithAFileOfTheUsers")
		file(WRITE ${root}/${users_file} "the user's own\n")
		list(APPEND expected .local .local/share .local/share/applications ${users_file})
		list(SORT expected)
	endif()

	run(${case} ${root} "${removal}")
	paths(${root} after)
	if(NOT "${after}" STREQUAL "${expected}")
		set(left ${after})
		set(gone ${expected})
		if(expected)
			list(REMOVE_ITEM left ${expected})
		endif()
		if(after)
			list(REMOVE_ITEM gone ${after})
		endif()
		string(REPLACE ";" "\n  " left "${left}")
		string(REPLACE ";" "\n  " gone "${gone}")
		string(APPEND failures "${case}: left behind:\n  ${left}\nremoved, and not the install's:\n  ${gone}\n")
	endif()
endforeach()
install_lists_back(${build})
if(failures)
	message(FATAL_ERROR "The README's install and removal, as written:\n${install}\n${removal}\n${failures}")
endif()
