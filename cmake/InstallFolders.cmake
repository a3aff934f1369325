# The folders that an install made, for the removal. The install's first and
# last steps (cmake/Uninstall.cmake) call these in the install script's own
# scope. cmake --install lists the files it installed in
# install_manifest.txt, and no folder. So the first step notes which of the
# install's folders are not there yet, and the last writes those that now
# are to install_folders.txt, beside that list: one a line, without DESTDIR,
# as the list of files has them.

cmake_policy(VERSION 3.25)

# install_folders_list(DIR VAR): the name of the list in DIR, with the
# component's name where the list of files has it.
function(install_folders_list dir var)
	if(CMAKE_INSTALL_COMPONENT)
		set(${var} "${dir}/install_folders_${CMAKE_INSTALL_COMPONENT}.txt" PARENT_SCOPE)
	else()
		set(${var} "${dir}/install_folders.txt" PARENT_SCOPE)
	endif()
endfunction()

# install_folders_destinations(SCRIPT VAR): each folder that SCRIPT, an
# install script, installs into, and those of the scripts it includes.
# Each install rule is a file(INSTALL DESTINATION "...") there, so that no
# rule can be left out.
function(install_folders_destinations script var)
	set(found "")
	file(STRINGS "${script}" lines REGEX "^ *(file\\(INSTALL DESTINATION |include\\()\"")
	foreach(line IN LISTS lines)
		if(line MATCHES "file\\(INSTALL DESTINATION \"([^\"]*)\"")
			string(CONFIGURE "${CMAKE_MATCH_1}" folder)
			list(APPEND found "${folder}")
		elseif(line MATCHES "include\\(\"([^\"]*)\"\\)")
			string(CONFIGURE "${CMAKE_MATCH_1}" included)
			if(EXISTS "${included}")
				install_folders_destinations("${included}" more)
				list(APPEND found ${more})
			endif()
		endif()
	endforeach()
	set(${var} "${found}" PARENT_SCOPE)
endfunction()

# The list's first line names the DESTDIR of the install that wrote it.
# The folders below it are without DESTDIR, so the line tells in which
# tree they were made.
function(install_folders_header var)
	set(${var} "# DESTDIR=$ENV{DESTDIR}" PARENT_SCOPE)
endfunction()

# install_folders_before(DIR SCRIPT): notes, in install_folders_noted, each
# folder that SCRIPT installs into and each of its parents, up to the first
# that is there. A folder that the list in DIR says an earlier install made
# in the same tree counts as not there, so that installing again does not
# disown it. One that an install into another DESTDIR made is no
# evidence here.
function(install_folders_before dir script)
	install_folders_list("${dir}" list)
	set(earlier "")
	if(EXISTS "${list}")
		file(STRINGS "${list}" earlier)
		install_folders_header(header)
		list(POP_FRONT earlier first)
		if(NOT first STREQUAL header)
			set(earlier "")
		endif()
	endif()
	install_folders_destinations("${script}" destinations)
	set(noted "")
	foreach(destination IN LISTS destinations)
		cmake_path(SET folder NORMALIZE "${destination}")
		string(REGEX REPLACE "(.)/$" "\\1" folder "${folder}")
		while(NOT IS_DIRECTORY "$ENV{DESTDIR}${folder}" OR folder IN_LIST earlier)
			get_filename_component(parent "${folder}" DIRECTORY)
			# The root is never the install's.
			if(parent STREQUAL folder OR parent STREQUAL "")
				break()
			endif()
			list(APPEND noted "${folder}")
			set(folder "${parent}")
		endwhile()
	endforeach()
	list(REMOVE_DUPLICATES noted)
	set(install_folders_noted "${noted}" PARENT_SCOPE)
endfunction()

# install_folders_after(DIR): writes the list in DIR: each folder noted at
# the start that is there now.
function(install_folders_after dir)
	set(made "")
	foreach(folder IN LISTS install_folders_noted)
		if(IS_DIRECTORY "$ENV{DESTDIR}${folder}")
			list(APPEND made "${folder}")
		endif()
	endforeach()
	install_folders_header(header)
	string(REPLACE ";" "\n" text "${header};${made}")
	install_folders_list("${dir}" list)
	file(WRITE "${list}" "${text}\n")
endfunction()
